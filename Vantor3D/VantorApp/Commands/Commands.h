#pragma once
// Subcommands of vantor3d: each runs one of the kit's jobs without a window, reads its arguments
// (those after the subcommand's name), prints JSON or plain text and returns the exit status
// (non-zero with a one-line message on bad input).

#include <span>
#include <string_view>

namespace vantor {

using CommandArgs = std::span<const std::string_view>;

// Runs the store without a window for a few simulated seconds and prints what it reports.
int runStoreDemoCommand(CommandArgs args);

// share encode (blueprint JSON on standard input -> share package JSON) and share decode TEXT.
int runShareCommand(CommandArgs args);

// Renders a foley cue to a WAV file, or prints the synthesis report.
int runFoleyCommand(CommandArgs args);

// daily [--date YYYY-MM-DD] [--app RAW]: the day's seed and three contracts as JSON.
int runDailyCommand(CommandArgs args);

// hash SEED SALT: the 64-bit day-seed hash in hexadecimal.
int runHashCommand(CommandArgs args);

// voice [--domain NAME] PHRASE: the offline voice resolution of the phrase as JSON.
int runVoiceCommand(CommandArgs args);

// lzfse compress|decompress: standard input to standard output.
int runLzfseCommand(CommandArgs args);

// --headless [--frames N] [--size WxH] [--screenshot out.png]: the frame loop offscreen, with timings.
int runHeadlessCommand(CommandArgs args);

// audit IMAGE.png [--app NAME] [--max-blowout PERCENT]: the frame's realism report as JSON; exits
// 0 when it passed, 1 when it did not, 2 on an unreadable image.
int runAuditCommand(CommandArgs args);

}  // namespace vantor
