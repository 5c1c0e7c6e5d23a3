#include "Vantor3D/VantorApp/Commands/StandardInput.h"

#include <cstdio>

namespace vantor {

std::optional<std::string> readStandardInput() {
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) {
        text.append(buf, n);
        if (text.size() > kMaxStandardInputBytes) return std::nullopt;
    }
    if (std::ferror(stdin)) return std::nullopt;
    return text;
}

}  // namespace vantor
