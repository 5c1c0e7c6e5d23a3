#pragma once
// Checked writing to standard output for the commands. A command that prints through these learns
// at once when a write fails (a full disk, a file size limit, a closed pipe with SIGPIPE ignored)
// and can stop; `finish` flushes and closes standard output and says whether everything written
// arrived, so the command line never exits 0 after losing output.
//
//   if (!standard_output::line(json)) return call.failure(standard_output::lastError());
//
// Main thread only. Standard output is a stdio stream: text printed with printf elsewhere is still
// caught by `finish`, through the stream's error flag.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Core/Error.h"

namespace vantor::standard_output {

// Writes all of `bytes`; false once any write has failed (later writes are not attempted).
[[nodiscard]] bool write(std::span<const std::uint8_t> bytes);
[[nodiscard]] bool write(std::string_view text);
// `text` followed by a newline.
[[nodiscard]] bool line(std::string_view text);

// "cannot write standard output: No space left on device", for the first failure seen.
std::string lastError();

// Flushes and closes standard output. Fails when any earlier write, the flush or the close failed.
[[nodiscard]] platform::Expected<void> finish();

}  // namespace vantor::standard_output
