// vantor3d invite --prefix TEXT [FILE]   a blueprint JSON (standard input when omitted) -> its room
// invitation as JSON

#include <string>

#include "Platform/Json/JsonValue.h"
#include "Vantor3D/VantorApp/Commands/BlueprintDiagnosis.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/StandardInput.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelCloudflareRoomLink.h"

namespace vantor {

namespace {

// Tests for --prefix before reading, so a forgotten option is reported at once instead of after
// waiting on standard input.
int runInvite(const cli::Invocation& call) {
    const auto prefix = call.value("--prefix");
    if (!prefix) return call.usageError("--prefix is required");
    const auto input = readInput(call);
    if (!input) return call.failure(input.error().message);
    const auto blueprint = zentrel::readBlueprintJson(*input);
    if (!blueprint) {
        // The diagnosis is a second look at the same text, made only once reading has failed. It
        // may find no reason, hence the general wording as a fallback.
        const auto why = diagnoseBlueprintJson(*input);
        return call.failure("not a blueprint JSON document: " + why.value_or("it cannot be read"));
    }
    // Both dereferences are valid because the missing prefix and the unreadable blueprint have
    // already returned.
    const auto invite = zentrel::ZentrelCloudflareRoomLink::makeInvite(*prefix, *blueprint);
    // These key names are the command's output format, so renaming one breaks whatever parses it.
    const auto json = platform::writeJson(platform::JsonValue::object()
                                              .set("roomCode", invite.roomCode)
                                              .set("previewURL", invite.previewURL)
                                              .set("relayWebSocketURL", invite.relayWebSocketURL));
    // ASCII by construction, so writing cannot fail.
    if (!standard_output::line(json.value_or("{}"))) return call.failure(standard_output::lastError());
    return 0;
}

// Marked as an ordinary option here; that it is mandatory is enforced only by the test in
// runInvite.
constexpr cli::Option kInviteOptions[] = {
    {"--prefix", "TEXT", "the room's letters: its first three ASCII letters, padded with S"},
};

}  // namespace

// Sets maxArguments but no minimum, since FILE may be left out in favour of standard input.
constinit const cli::Command kInviteCommand{
    .name = "invite",
    .summary = "print the room invitation (code, preview and relay addresses) of a blueprint JSON as JSON",
    .arguments = "[FILE]",
    .maxArguments = 1,
    .options = kInviteOptions,
    .example = "vantor3d invite --prefix \"Vantor 3D\" Resources/Examples/garage-bay.blueprint.json",
    .run = runInvite,
};

}  // namespace vantor
