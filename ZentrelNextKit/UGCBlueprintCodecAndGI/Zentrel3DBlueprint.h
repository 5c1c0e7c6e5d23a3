#pragma once
// The application-neutral scene document that every sharing path carries, and its JSON form.
// Plain values: construction, equality, JSON. The limits of a shareable blueprint are the share
// codec's business (ZentrelUGCShareCodec.h), not these types'.

#include "Platform/Json/JsonValue.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentrel {

// One kind per application family; stored and sent as the case name.
enum class BlueprintSceneKind {
    roomLayout,
    holidayLightShow,
    giftTreeRoom,
    windTunnelRig,
    watchCalibre,
    starSystem,
    printQuotePlate,
    dominoesTable,
    cncWorkshop,
    aquascapeTank,
    golfHole,
    defenseArena,
};

// Every case in declaration order.
inline constexpr std::array allBlueprintSceneKinds{
    BlueprintSceneKind::roomLayout,      BlueprintSceneKind::holidayLightShow,
    BlueprintSceneKind::giftTreeRoom,    BlueprintSceneKind::windTunnelRig,
    BlueprintSceneKind::watchCalibre,    BlueprintSceneKind::starSystem,
    BlueprintSceneKind::printQuotePlate, BlueprintSceneKind::dominoesTable,
    BlueprintSceneKind::cncWorkshop,     BlueprintSceneKind::aquascapeTank,
    BlueprintSceneKind::golfHole,        BlueprintSceneKind::defenseArena,
};

// "roomLayout" for roomLayout, and so on.
std::string_view rawValue(BlueprintSceneKind kind);
// Exact, case-sensitive match of the whole string; no result for anything else.
[[nodiscard]] std::optional<BlueprintSceneKind> blueprintSceneKind(std::string_view rawValue);

// One placed object. Equality compares the floats numerically: -0 equals 0, NaN equals nothing.
struct BlueprintPlacedNode {
    std::string kind;  // free text defined by each application
    float x = 0;       // scene units
    float y = 0;       // scene units, up axis
    float z = 0;       // scene units
    float yawDeg = 0;  // about the up axis
    float scale = 1;   // uniform

    bool operator==(const BlueprintPlacedNode&) const = default;
};

struct Zentrel3DBlueprint {
    std::int64_t schemaVersion = 1;  // the application's mapping version; the kit never checks it
    BlueprintSceneKind kind = BlueprintSceneKind::roomLayout;
    std::string title;
    std::string presetID;
    std::map<std::string, double> parameters;  // e.g. "bayWidthFt" -> 22
    std::map<std::string, bool> flags;         // e.g. "carDoor" -> true
    std::vector<BlueprintPlacedNode> nodes;    // in placement order; may be empty

    bool operator==(const Zentrel3DBlueprint&) const = default;
};

// The JSON object with exactly the seven keys (nodes with their six); node floats at 32-bit
// precision, parameters at 64-bit.
platform::JsonValue blueprintToJson(const Zentrel3DBlueprint& blueprint);

// Every key required with its JSON type, "schemaVersion" an integer literal, "kind" a stored
// case name; other members ignored. No partial result.
[[nodiscard]] std::optional<Zentrel3DBlueprint> blueprintFromJson(const platform::JsonValue& json);

// Canonical text (sorted members, no white space): the bytes that are hashed and shared. No
// result when a number is NaN or infinite or a string is not valid UTF-8.
[[nodiscard]] std::optional<std::string> writeBlueprintJson(const Zentrel3DBlueprint& blueprint);

// Nesting is capped well above the document's own depth of three, so foreign members may nest.
inline constexpr std::size_t kBlueprintJsonMaxDepth = 32;
[[nodiscard]] std::optional<Zentrel3DBlueprint> readBlueprintJson(std::string_view text);

}  // namespace zentrel
