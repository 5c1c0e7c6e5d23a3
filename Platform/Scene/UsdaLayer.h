#pragma once
// A reader for the ASCII layer of USD files (.usda), enough for the scene files we ship and for
// what common exporters write: prims (def/over/class) with type and name, nested prims, attributes
// with scalar, tuple, array, string, token and path values, connections and relationships. Layer
// and prim metadata, time samples and variant sets are read past and dropped.
//
// Untrusted input: every failure is "no layer"; nesting depth and sizes are bounded so a damaged
// file can neither crash nor hang the reader. Compiled by clang 14 too: no std::expected here.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct UsdaValue {
    enum class Kind { none, number, string, path, tuple, array };
    Kind kind = Kind::none;
    // number: one; tuple: its components (nested tuples flattened); array: all elements' components.
    std::vector<double> numbers;
    // string, token or asset: one; path: one (without the angle brackets); array of those: each.
    std::vector<std::string> strings;
    std::size_t width = 1;  // components per element of an array of tuples
    bool arrayOfStrings = false;

    std::size_t elementCount() const {
        return arrayOfStrings || kind == Kind::string || kind == Kind::path ? strings.size()
               : width                                                      ? numbers.size() / width
                                                                            : 0;
    }
};

struct UsdaAttribute {
    std::string typeName;  // "float3", "point3f[]", "rel" for relationships
    std::string name;      // "xformOp:translate", "outputs:surface", "material:binding"
    bool uniform = false;
    bool isConnection = false;  // `name.connect = </path>`: the target is in value.strings
    bool hasValue = false;
    UsdaValue value;
    std::string interpolation;  // from the attribute's metadata, e.g. "faceVarying"
};

struct UsdaPrim {
    std::string specifier;  // "def", "over" or "class"
    std::string typeName;   // "Xform", "Mesh", ... or empty
    std::string name;
    std::vector<UsdaAttribute> attributes;
    std::vector<UsdaPrim> children;

    const UsdaAttribute* attribute(std::string_view attrName) const;
};

struct UsdaLayer {
    std::vector<UsdaPrim> prims;  // top level, in file order
};

// Nothing when the text is not a USDA layer we can read.
std::optional<UsdaLayer> parseUsda(std::string_view text);

}  // namespace platform
