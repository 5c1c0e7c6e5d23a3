// vantor3d audit IMAGE.png [--app NAME] [--max-blowout PERCENT]: the full realism audit of a frame
// (photorealism and text legibility) as JSON. Exits 0 when the frame passed, 1 when it did not and
// 2 when the image cannot be read or the arguments are wrong.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "Platform/Graphics2D/PngImageFile.h"
#include "Platform/Json/JsonValue.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/ZentrelRealismAndOCRGate.h"

namespace vantor {
namespace {

// Highlights a frame may clip before the audit calls it blown out: a few lamps and glints.
constexpr double kDefaultMaxBlowoutPercent = 1.0;

int usage(const std::string& why) {
    std::fprintf(stderr,
                 "vantor3d audit: %s\nusage: vantor3d audit IMAGE.png [--app NAME] [--max-blowout PERCENT]\n",
                 why.c_str());
    return 2;
}

bool parsePercent(std::string_view text, double& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(out) && out >= 0 &&
           out <= 100;
}

}  // namespace

int runAuditCommand(CommandArgs args) {
    std::string path, app = "Vantor 3D";
    double maxBlowout = kDefaultMaxBlowoutPercent;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--app") {
            if (!hasValue || args[i + 1].empty()) return usage("--app needs a name");
            app = std::string(args[++i]);
        } else if (a == "--max-blowout") {
            if (!hasValue || !parsePercent(args[++i], maxBlowout))
                return usage("--max-blowout needs a percentage from 0 to 100");
        } else if (a.starts_with("--") || !path.empty()) {
            return usage("unexpected argument '" + std::string(a) + "'");
        } else {
            path = std::string(a);
        }
    }
    if (path.empty()) return usage("no image given");

    const auto image = platform::readPngImage(path);
    if (!image) {
        std::fprintf(stderr, "vantor3d audit: %s\n", image.error().message.c_str());
        return 2;
    }
    const zentrel::FullAppRealismReport report =
        zentrel::ZentrelRealismAndOCRGate::runFullAudit(app, **image, maxBlowout);
    const auto text = platform::writeJson(zentrel::toJson(report));
    if (!text) {
        std::fprintf(stderr, "vantor3d audit: cannot write the report (the application name is not UTF-8)\n");
        return 2;
    }
    if (std::printf("%s\n", text->c_str()) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "vantor3d audit: cannot write the report to standard output\n");
        return 2;
    }
    return report.overallPassed ? 0 : 1;
}

}  // namespace vantor
