#pragma once
// The commands of vantor3d, one table row each (see CommandLine.h). Each runs one of the kit's jobs
// without a window, prints JSON or plain text through StandardOutput and returns the exit status.
// A new command adds its row here and in CommandTable.cpp, in a file of its own.

#include <span>

#include "Vantor3D/VantorApp/Commands/CommandLine.h"

namespace vantor {

extern const cli::Command kHeadlessCommand;       // --headless: the frame loop offscreen, with timings
extern const cli::Command kDemoCommand;           // demo: the store without a window for three seconds
extern const cli::Command kShareCommand;          // share encode|decode
extern const cli::Command kFoleyCommand;          // foley render|report
extern const cli::Command kDailyCommand;          // daily: the day's seed and contracts
extern const cli::Command kHashCommand;           // hash SEED SALT
extern const cli::Command kVoiceCommand;          // voice PHRASE...
extern const cli::Command kCatalogCommand;        // catalog: the live-ops catalog, refreshed once
extern const cli::Command kInviteCommand;         // invite --prefix TEXT: a blueprint's room invitation
extern const cli::Command kLzfseCommand;          // lzfse compress|decompress
extern const cli::Command kCompletionCommand;     // completion bash
extern const cli::Command kCompanionSpecCommand;  // companion-spec: the companion targets' YAML
extern const cli::Command kBridgeCommand;         // bridge host|browse|send: local-network sharing
extern const cli::Command kAuditCommand;          // audit IMAGE.png: a frame's realism report
extern const cli::Command kReelCommand;           // reel: the vertical HEVC clip

// Every command, in the order the program's help lists them.
std::span<const cli::Command* const> commandTable();

}  // namespace vantor
