#pragma once
// Room invitations: a short code that can be read aloud ("WOR-7KQ") and the web preview and relay
// addresses built from it. The code depends only on the prefix and the blueprint's content and
// title, so the same blueprint names the same room on every device without asking a server.
// Pure functions: any thread.

#include <string>
#include <string_view>

#include "ZentrelNextKit/UGCBlueprintCodecAndGI/Zentrel3DBlueprint.h"

namespace zentrel {

struct CloudflareRoomInvite {
    std::string roomCode;           // three letters, "-", three alphabet characters
    std::string previewURL;         // "https://" + web endpoint host + "/room/" + roomCode
    std::string relayWebSocketURL;  // "wss://" + web endpoint host + "/room/" + roomCode

    friend bool operator==(const CloudflareRoomInvite&, const CloudflareRoomInvite&) = default;
};

namespace ZentrelCloudflareRoomLink {

// Upper-case letters without I and O, digits without 0 and 1: no look-alikes when typed.
inline constexpr std::string_view alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// `prefix` gives the letters (the share sheet passes the first three characters of the app's
// display name): its ASCII letters upper-cased, the first three, padded with "S". Anything else,
// non-ASCII letters included, is dropped so the addresses stay plain.
CloudflareRoomInvite makeInvite(std::string_view prefix, const Zentrel3DBlueprint& blueprint);

// The letter part alone: "WorkshopBay 3D" -> "WOR", "3D" -> "DSS", "42" -> "SSS".
std::string letterPart(std::string_view prefix);

}  // namespace ZentrelCloudflareRoomLink

}  // namespace zentrel
