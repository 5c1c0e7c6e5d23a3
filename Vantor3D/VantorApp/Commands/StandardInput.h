#pragma once
// Standard input for the subcommands that read a document from it.

#include <cstddef>
#include <optional>
#include <string>

namespace vantor {

// Far beyond any document a subcommand reads (a 256-node blueprint is about 25 KB); keeps a
// stray pipe from filling memory.
inline constexpr std::size_t kMaxStandardInputBytes = 16 * 1024 * 1024;

// All of standard input; no result on a read error or beyond kMaxStandardInputBytes.
std::optional<std::string> readStandardInput();

}  // namespace vantor
