// vantor3d audit IMAGE.png [--app NAME] [--max-blowout PERCENT]: the full realism audit of a frame
// (photorealism and text legibility) as JSON. Its exit status is the verdict, so scripts and CI can
// gate on it: 0 when the frame passed, 1 when it did not, 2 when the image cannot be read (or the
// arguments are wrong).

#include <charconv>
#include <cmath>
#include <string>

#include "Platform/Graphics2D/PngImageFile.h"
#include "Platform/Json/JsonValue.h"
#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"
#include "ZentrelNextKit/ZentrelRealismAndOCRGate/ZentrelRealismAndOCRGate.h"

namespace vantor {
namespace {

// Highlights a frame may clip before the audit calls it blown out: a few lamps and glints.
constexpr double kDefaultMaxBlowoutPercent = 1.0;
constexpr int kUnreadableImage = 2;

bool parsePercent(std::string_view text, double& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(out) && out >= 0 &&
           out <= 100;
}

std::string auditDetails() {
    return "The report holds the photorealism metrics and gates, the text findings (labels cut off at\n"
           "the edges, overlapping labels, leaked developer jargon) and a score out of 100.\n\n"
           "exit status:\n"
           "  0  the frame passed\n"
           "  1  the frame did not pass (or the report could not be written)\n"
           "  2  the image cannot be read, or bad usage\n";
}

int runAudit(const cli::Invocation& call) {
    const std::string path(call.arguments()[0]);
    const std::string app(call.value("--app").value_or("Vantor 3D"));
    if (app.empty()) return call.usageError("--app needs a name");
    double maxBlowout = kDefaultMaxBlowoutPercent;
    if (const auto text = call.value("--max-blowout"); text && !parsePercent(*text, maxBlowout))
        return call.usageError("--max-blowout needs a percentage from 0 to 100, not '" + std::string(*text) +
                               "'");

    const auto image = platform::readPngImage(path);
    if (!image) {
        (void)call.failure(image.error().message);  // the one error line; the status says "unreadable"
        return kUnreadableImage;
    }
    const zentrel::FullAppRealismReport report =
        zentrel::ZentrelRealismAndOCRGate::runFullAudit(app, **image, maxBlowout);
    const auto text = platform::writeJson(zentrel::toJson(report));
    if (!text) return call.failure("cannot write the report: the application name is not UTF-8");
    if (!standard_output::line(*text)) return call.failure(standard_output::lastError());
    return report.overallPassed ? 0 : 1;
}

constexpr cli::Option kAuditOptions[] = {
    {"--app", "NAME", "the application named in the report (default: Vantor 3D)"},
    {"--max-blowout", "PERCENT", "the share of clipped white the frame may have (default: 1)"},
};

}  // namespace

constinit const cli::Command kAuditCommand{
    .name = "audit",
    .summary = "audit a PNG frame for photorealism and legible text; the report as JSON",
    .arguments = "IMAGE.png",
    .minArguments = 1,
    .maxArguments = 1,
    .options = kAuditOptions,
    .example = "vantor3d audit garage.png --max-blowout 0.5",
    .details = auditDetails,
    .run = runAudit,
};

}  // namespace vantor
