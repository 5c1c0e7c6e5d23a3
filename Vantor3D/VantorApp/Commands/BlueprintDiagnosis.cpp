/*
 * Walks a blueprint document in a fixed order and returns a sentence about the first thing wrong
 * with it, or none. The text is parsed first, then the top-level keys, the scene kind, the
 * parameters and flags, and last the nodes are checked. checkValue does the work for single
 * values: matches() tests one against a Want, and typeName() and wantName() word the refusal. Each
 * stage relies on the ones before it, since later code dereferences what earlier checks have
 * proved present and of the right type.
 */
#include "Vantor3D/VantorApp/Commands/BlueprintDiagnosis.h"

#include "Platform/Json/JsonValue.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/Zentrel3DBlueprint.h"

namespace vantor {
namespace {

using platform::JsonValue;

// The article is part of the phrase because callers append it straight after "not ". Integer and
// number read the same here; checkValue words a number that fails a numeric test differently.
const char* typeName(const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::Type::null:
            return "null";
        case JsonValue::Type::boolean:
            return "a boolean";
        case JsonValue::Type::integer:
        case JsonValue::Type::number:
            return "a number";
        case JsonValue::Type::string:
            return "a string";
        case JsonValue::Type::array:
            return "an array";
        case JsonValue::Type::object:
            return "an object";
    }
    // Reached only by a type value outside the cases above.
    return "a value";
}

// The three numeric kinds are kept apart because each has its own accessor, and so its own limits.
enum class Want { integer, float64, float32, string, boolean, array, object };

const char* wantName(Want want) {
    switch (want) {
        case Want::integer:
            return "an integer";
        case Want::float64:
            return "a finite number";
        case Want::float32:
            return "a number within 32-bit float range";
        case Want::string:
            return "a string";
        case Want::boolean:
            return "a boolean";
        case Want::array:
            return "an array";
        case Want::object:
            return "an object";
    }
    return "a value";
}

// Type and range are tested in one go through the JSON accessors, which give none or a null
// pointer when the value does not fit.
bool matches(const JsonValue& value, Want want) {
    switch (want) {
        case Want::integer:
            return value.asInt64().has_value();
        case Want::float64:
            return value.asDouble().has_value();
        case Want::float32:
            return value.asFloat().has_value();
        case Want::string:
            return value.asString() != nullptr;
        case Want::boolean:
            return value.asBool().has_value();
        case Want::array:
            return value.asArray() != nullptr;
        case Want::object:
            return value.asObject() != nullptr;
    }
    return false;
}

// `where` is "" at the top, "nodes[2]: " inside; `name` is the key as it is shown.
std::optional<std::string> checkValue(const JsonValue* value, const std::string& where,
                                      const std::string& name, Want want) {
    // An explicit null counts as missing, so "not null" can only come from the callers that use
    // typeName() directly: the document itself and the entries of nodes.
    if (!value || value->isNull()) return where + name + " is missing";
    if (matches(*value, want)) return std::nullopt;
    const char* is = typeName(*value);
    // A number refused where a number is wanted has the right type but the wrong value, and "must
    // be an integer, not a number" would mislead. Where a string is wanted, as for "kind": 5, the
    // plain "not a number" stays.
    if (value->type() == JsonValue::Type::integer || value->type() == JsonValue::Type::number)
        if (want == Want::integer || want == Want::float32 || want == Want::float64)
            is = "a number out of range or with a fraction";
    return where + name + " must be " + wantName(want) + ", not " + is;
}

std::string key(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

}  // namespace

std::optional<std::string> diagnoseBlueprintJson(std::string_view text) {
    // The message below spells the depth limit out as 32, so it must be changed together with
    // kBlueprintJsonMaxDepth.
    const auto doc = platform::parseJson(text, zentrel::kBlueprintJsonMaxDepth);
    if (!doc) return "the text is not valid JSON (strict RFC 8259, UTF-8, at most 32 levels deep)";
    if (!doc->asObject()) return std::string("the document must be an object, not ") + typeName(*doc);
    const struct {
        const char* name;
        Want want;
    } top[] = {{"schemaVersion", Want::integer},
               {"kind", Want::string},
               {"title", Want::string},
               {"presetID", Want::string},
               {"parameters", Want::object},
               {"flags", Want::object},
               {"nodes", Want::array}};
    // The table's order decides which problem is reported when there are several. Passing this
    // loop is also what makes the unchecked dereferences of kind, parameters, flags and nodes
    // below valid.
    for (const auto& k : top)
        if (auto problem = checkValue(doc->find(k.name), "", key(k.name), k.want)) return problem;
    const std::string& kind = *doc->find("kind")->asString();
    // Being a string is not enough: the value must name a known scene kind, and the message lists
    // them all from the kit's own table.
    if (!zentrel::blueprintSceneKind(kind)) {
        std::string kinds;
        for (const auto k : zentrel::allBlueprintSceneKinds)
            kinds += (kinds.empty() ? "" : ", ") + std::string(zentrel::rawValue(k));
        return "\"kind\" '" + kind + "' is not a scene kind (one of: " + kinds + ")";
    }
    // The keys are free here, so only the values are checked; the prefix tells a bad parameter
    // from a bad flag of the same name.
    for (const auto& [name, value] : *doc->find("parameters")->asObject())
        if (auto problem = checkValue(&value, "parameters: ", key(name), Want::float64)) return problem;
    for (const auto& [name, value] : *doc->find("flags")->asObject())
        if (auto problem = checkValue(&value, "flags: ", key(name), Want::boolean)) return problem;
    const auto& nodes = *doc->find("nodes")->asArray();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // The index counts from 0, so the third node is reported as "nodes[2]: ".
        const std::string where = "nodes[" + std::to_string(i) + "]: ";
        if (!nodes[i].asObject()) return where + "must be an object, not " + typeName(nodes[i]);
        const struct {
            const char* name;
            Want want;
        } fields[] = {{"kind", Want::string}, {"x", Want::float32},      {"y", Want::float32},
                      {"z", Want::float32},   {"yawDeg", Want::float32}, {"scale", Want::float32}};
        for (const auto& f : fields)
            if (auto problem = checkValue(nodes[i].find(f.name), where, key(f.name), f.want)) return problem;
    }
    // None means only that these checks found nothing; `send` then falls back to "it cannot be
    // read".
    return std::nullopt;
}

}  // namespace vantor
