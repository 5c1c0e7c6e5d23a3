/*
 * Reads a command's input in blocks of up to 64 KiB, turning an open failure, a read error or
 * oversized input into an error message.
 */
#include "Vantor3D/VantorApp/Commands/StandardInput.h"

namespace vantor {

platform::Expected<std::string> readAll(std::FILE* in, const std::string& what) {
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        text.append(buf, n);
        // Tested after each block, so the text exceeds the limit by at most one block before
        // reading stops.
        if (text.size() > kMaxInputBytes) return platform::fail(what + " holds more than 16 MiB");
    }
    if (std::ferror(in)) return platform::fail("cannot read " + what);
    return text;
}

platform::Expected<std::string> readInput(const cli::Invocation& call) {
    if (call.arguments().empty() || call.arguments()[0] == "-") return readAll(stdin, "standard input");
    const std::string path(call.arguments()[0]);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return platform::fail("cannot open " + path);
    auto text = readAll(file, path);
    std::fclose(file);
    return text;
}

}  // namespace vantor
