#include "Vantor3D/VantorApp/Commands/StandardInput.h"

namespace vantor {

platform::Expected<std::string> readAll(std::FILE* in, const std::string& what) {
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        text.append(buf, n);
        if (text.size() > kMaxInputBytes) return platform::fail(what + " holds more than 16 MiB");
    }
    if (std::ferror(in)) return platform::fail("cannot read " + what);
    return text;
}

platform::Expected<std::string> readInput(std::optional<std::string_view> path) {
    if (!path || *path == "-") return readAll(stdin, "standard input");
    const std::string name(*path);
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) return platform::fail("cannot open " + name);
    auto text = readAll(file, name);
    std::fclose(file);
    return text;
}

platform::Expected<std::string> readInput(const cli::Invocation& call) {
    if (call.arguments().empty()) return readInput(std::nullopt);
    return readInput(call.arguments()[0]);
}

}  // namespace vantor
