#pragma once
// Reading the document a command works on: a file named by its first argument, or standard input
// when there is none (or it is "-"). Shared by the commands that take a blueprint.

#include <cstddef>
#include <cstdio>
#include <string>

#include "Platform/Core/Error.h"
#include "Vantor3D/VantorApp/Commands/CommandLine.h"

namespace vantor {

// Far beyond any blueprint (a 256-node one is about 25 KB); keeps a stray pipe from filling memory.
inline constexpr std::size_t kMaxInputBytes = 16 * 1024 * 1024;

// The whole of `in`, or the reason it could not be read; `what` names it in that reason.
[[nodiscard]] platform::Expected<std::string> readAll(std::FILE* in, const std::string& what);

// The file named by the call's first argument, or standard input when it has none or it is "-".
[[nodiscard]] platform::Expected<std::string> readInput(const cli::Invocation& call);

}  // namespace vantor
