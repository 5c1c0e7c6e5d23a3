/*
 * Sends bytes to stdout through write. The first failure stays in a shared variable, so later
 * writes are refused and lastError and finish report the original cause. finish closes stdout and
 * has to be the last call.
 */
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vantor::standard_output {
namespace {

// The first errno seen; 0 while every write has arrived.
int firstError = 0;

bool remember(int error) {
    // A zero errno becomes EIO, since 0 here means no failure.
    if (firstError == 0) firstError = error != 0 ? error : EIO;
    return false;
}

}  // namespace

bool write(std::span<const std::uint8_t> bytes) {
    if (firstError != 0 || std::ferror(stdout)) return remember(EIO);
    if (bytes.empty()) return true;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return remember(errno);
    return true;
}

bool write(std::string_view text) {
    return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool line(std::string_view text) {
    return write(text) && write(std::string_view("\n"));
}

std::string lastError() {
    return std::string("cannot write standard output: ") + std::strerror(firstError != 0 ? firstError : EIO);
}

platform::Expected<void> finish() {
    errno = 0;
    const bool earlier = std::ferror(stdout) != 0;
    if (std::fflush(stdout) != 0) remember(errno);
    errno = 0;
    if (std::fclose(stdout) != 0) remember(errno);
    // Recorded last, so that the errno of a failed flush or close is kept in preference to this
    // general EIO.
    if (earlier) remember(EIO);
    if (firstError != 0) return platform::fail(lastError());
    return {};
}

}  // namespace vantor::standard_output
