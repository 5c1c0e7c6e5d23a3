/*
 * Keeps the addresses of the command rows in one static array, so the span it hands out stays
 * valid until the program ends.
 */
#include <array>

#include "Vantor3D/VantorApp/Commands/Commands.h"

namespace vantor {

std::span<const cli::Command* const> commandTable() {
    static const std::array table{
        &kHeadlessCommand, &kDemoCommand,          &kShareCommand,   &kFoleyCommand,  &kDailyCommand,
        &kHashCommand,     &kVoiceCommand,         &kCatalogCommand, &kInviteCommand, &kLzfseCommand,
        &kReelCommand,     &kCompanionSpecCommand, &kBridgeCommand,  &kAuditCommand,  &kCompletionCommand};
    return table;
}

}  // namespace vantor
