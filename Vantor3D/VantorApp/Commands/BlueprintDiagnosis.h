#pragma once
// Why a text is not a blueprint JSON document, in words a person can act on: the first key that is
// missing or has the wrong type, and where ("nodes[2].yawDeg"). The kit's reader stays strict and
// silent; `share encode` runs this pass only after that reader has refused the text.

#include <optional>
#include <string>
#include <string_view>

namespace vantor {

// None when the document reads as a blueprint; otherwise the first problem, e.g.
// "nodes[2]: \"yawDeg\" is missing" or "\"kind\" is a number, not a string".
std::optional<std::string> diagnoseBlueprintJson(std::string_view text);

}  // namespace vantor
