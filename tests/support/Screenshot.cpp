/*
 * Turns binary PPM data into an Image, from a file or from the standard output of ImageMagick's
 * import. Both ways end in the same parser, and a missing file, a failed import or malformed data
 * alike give an empty optional.
 */
#include "support/Screenshot.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/Process.h"

namespace test_support {

namespace {

std::optional<Image> parsePpm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    Image img;
    in >> magic >> img.width >> img.height >> maxval;
    if (!in || magic != "P6" || maxval != 255 || img.width <= 0 || img.height <= 0) return std::nullopt;
    in.get();  // the one whitespace byte before the pixels
    // Widening before the multiplication keeps it out of int; 320 by 200 pixels need 192000 bytes.
    img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
    in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
    // Fewer bytes than the header promises make the read fail, so a truncated picture is refused.
    if (!in) return std::nullopt;
    return img;
}

}  // namespace

std::optional<Image> readPpm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return parsePpm(std::string(std::istreambuf_iterator<char>(in), {}));
}

std::optional<Image> screenshot(const std::string& display, const std::string& window) {
    // The depth of 8 gives the maximum value 255 that the parser insists on.
    const ProcessResult shot = run({"import", "-window", window, "-depth", "8", "ppm:-"},
                                   {.env = {"DISPLAY=" + display}, .timeout = 60s});
    if (!shot.succeeded()) return std::nullopt;
    return parsePpm(shot.out);
}

}  // namespace test_support
