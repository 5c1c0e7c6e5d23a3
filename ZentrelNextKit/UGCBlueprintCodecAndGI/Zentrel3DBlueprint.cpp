/*
 * Converts scene documents to JSON text and back. Writing builds a JSON tree from the struct and
 * hands it to the canonical writer; reading parses the text, then checks and copies the tree into
 * a new struct. Any failure on the way back gives an empty result, so callers never see a
 * half-filled document. Scene kinds pass through one name table in both directions.
 */
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/Zentrel3DBlueprint.h"

#include "Platform/Core/RawValues.h"

namespace zentrel {

namespace {
using Kind = BlueprintSceneKind;
// These strings are the stored form: renaming one makes documents saved under the old name
// unreadable.
constexpr platform::RawValues<Kind, allBlueprintSceneKinds.size()> kRawValues{{{
    {Kind::roomLayout, "roomLayout"},
    {Kind::holidayLightShow, "holidayLightShow"},
    {Kind::giftTreeRoom, "giftTreeRoom"},
    {Kind::windTunnelRig, "windTunnelRig"},
    {Kind::watchCalibre, "watchCalibre"},
    {Kind::starSystem, "starSystem"},
    {Kind::printQuotePlate, "printQuotePlate"},
    {Kind::dominoesTable, "dominoesTable"},
    {Kind::cncWorkshop, "cncWorkshop"},
    {Kind::aquascapeTank, "aquascapeTank"},
    {Kind::golfHole, "golfHole"},
    {Kind::defenseArena, "defenseArena"},
}}};
static_assert(kRawValues.listsEveryCaseInOrder());
// A row missing, or out of step with the public list of kinds, stops the build here.
static_assert(kRawValues.all() == allBlueprintSceneKinds);
}  // namespace

std::string_view rawValue(BlueprintSceneKind kind) {
    return kRawValues.rawValue(kind);
}

std::optional<BlueprintSceneKind> blueprintSceneKind(std::string_view raw) {
    return kRawValues.fromRawValue(raw);
}

platform::JsonValue blueprintToJson(const Zentrel3DBlueprint& b) {
    auto parameters = platform::JsonValue::object();
    for (const auto& [name, value] : b.parameters) parameters.set(name, value);
    auto flags = platform::JsonValue::object();
    for (const auto& [name, on] : b.flags) flags.set(name, on);
    // Nodes are most of a large document: build their members in place rather than through set().
    platform::JsonValue::Array nodes;
    // The final count is known, so reserving here and in each node avoids repeated regrowth while
    // large documents are built.
    nodes.reserve(b.nodes.size());
    for (const auto& n : b.nodes) {
        platform::JsonValue::Object node;
        node.reserve(6);
        node.emplace_back("kind", n.kind);
        node.emplace_back("x", n.x);
        node.emplace_back("y", n.y);
        node.emplace_back("z", n.z);
        node.emplace_back("yawDeg", n.yawDeg);
        node.emplace_back("scale", n.scale);
        nodes.emplace_back(std::move(node));
    }
    return platform::JsonValue::object()
        .set("schemaVersion", b.schemaVersion)
        .set("kind", rawValue(b.kind))
        .set("title", b.title)
        .set("presetID", b.presetID)
        .set("parameters", std::move(parameters))
        .set("flags", std::move(flags))
        .set("nodes", std::move(nodes));
}

std::optional<Zentrel3DBlueprint> blueprintFromJson(const platform::JsonValue& json) {
    platform::JsonObjectReader r(json);
    Zentrel3DBlueprint b;
    b.schemaVersion = r.int64("schemaVersion");
    const std::string kindText = r.string("kind");
    b.title = r.string("title");
    b.presetID = r.string("presetID");
    const auto& parameters = r.object("parameters");
    const auto& flags = r.object("flags");
    const auto& nodes = r.array("nodes");
    // One check covers all the reads above; nothing taken from the reader is interpreted before it
    // passes.
    if (!r) return std::nullopt;

    // The kind is read as text first because a well-formed string can still name no known scene,
    // which rejects the document.
    const auto kind = blueprintSceneKind(kindText);
    if (!kind) return std::nullopt;
    b.kind = *kind;
    // Later duplicates win, as find() answers for single keys.
    for (const auto& [name, value] : parameters) {
        // A single value of the wrong type rejects the whole document rather than being skipped.
        const auto number = value.asDouble();
        if (!number) return std::nullopt;
        // Assignment, not emplace, lets the last duplicate win: "a": 1 followed by "a": 2 stores
        // 2.
        b.parameters[name] = *number;
    }
    for (const auto& [name, value] : flags) {
        const auto on = value.asBool();
        if (!on) return std::nullopt;
        b.flags[name] = *on;
    }
    b.nodes.reserve(nodes.size());
    for (const auto& item : nodes) {
        platform::JsonObjectReader n(item);
        // Braced initialisers run left to right and fill the members by position, so this order
        // must match the struct's declaration. A missing "scale" fails the node; the member's
        // default of 1 is no fallback.
        BlueprintPlacedNode node{n.string("kind"), n.float32("x"),      n.float32("y"),
                                 n.float32("z"),   n.float32("yawDeg"), n.float32("scale")};
        if (!n) return std::nullopt;
        // Appending keeps the placement order, which counts in equality.
        b.nodes.push_back(std::move(node));
    }
    return b;
}

std::optional<std::string> writeBlueprintJson(const Zentrel3DBlueprint& blueprint) {
    return platform::writeCanonicalJson(blueprintToJson(blueprint));
}

std::optional<Zentrel3DBlueprint> readBlueprintJson(std::string_view text) {
    // Malformed text and nesting beyond the cap end here; valid JSON of the wrong shape fails in
    // the conversion below. Both give the same empty result, so the caller can't tell them apart.
    const auto json = platform::parseJson(text, kBlueprintJsonMaxDepth);
    if (!json) return std::nullopt;
    return blueprintFromJson(*json);
}

}  // namespace zentrel
