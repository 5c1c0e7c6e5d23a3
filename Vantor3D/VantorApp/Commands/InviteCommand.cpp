// vantor3d invite --prefix TEXT < blueprint.json   -> the blueprint's room invitation as JSON

#include "Vantor3D/VantorApp/Commands/Commands.h"

#include <cstdio>
#include <string>

#include "Platform/Json/JsonValue.h"
#include "Vantor3D/VantorApp/Commands/StandardInput.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelCloudflareRoomLink.h"

namespace vantor {

int runInviteCommand(CommandArgs args) {
    if (args.size() != 2 || args[0] != "--prefix") {
        std::fputs("usage: vantor3d invite --prefix TEXT < blueprint.json\n", stderr);
        return 2;
    }
    const auto input = readStandardInput();
    const auto blueprint = input ? zentrel::readBlueprintJson(*input) : std::nullopt;
    if (!blueprint) {
        std::fputs("vantor3d invite: standard input is not a blueprint JSON document.\n", stderr);
        return 1;
    }
    const auto invite = zentrel::ZentrelCloudflareRoomLink::makeInvite(args[1], *blueprint);
    const auto json = platform::writeJson(platform::JsonValue::object()
                                              .set("roomCode", invite.roomCode)
                                              .set("previewURL", invite.previewURL)
                                              .set("relayWebSocketURL", invite.relayWebSocketURL));
    std::printf("%s\n", json.value_or("{}").c_str());  // ASCII by construction
    return 0;
}

}  // namespace vantor
