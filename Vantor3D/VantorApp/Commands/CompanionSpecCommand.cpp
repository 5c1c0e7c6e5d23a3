// vantor3d companion-spec: the project description of this application's two companion targets
// (a living-room console and a spatial tabletop), as YAML for a project generator.

#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelAppID.h"
#include "ZentrelNextKit/SpatialEcosystemTargets/ZentrelSpatialEcosystem.h"

namespace vantor {
namespace {

constexpr cli::Option kCompanionOptions[] = {
    {"--name", "NAME", "the targets' name prefix (default: Vantor3D)"},
    {"--bundle-id", "ID", "the bundle identifier they extend (default: this application's)"},
};

// The defaults apply only when an option is absent. An option given with an empty value, as in
// "--name=", arrives here as an empty string and is refused as bad usage before anything is built
// or printed.
int runCompanionSpec(const cli::Invocation& call) {
    const std::string name(call.value("--name").value_or("Vantor3D"));
    const std::string bundleID(
        call.value("--bundle-id")
            .value_or(zentrel::ZentrelAppID(zentrel::ZentrelAppID::workshopBay).rawValue()));
    if (name.empty() || bundleID.empty())
        return call.usageError("the name and bundle identifier may not be empty");
    const auto spec = zentrel::ZentrelSpatialEcosystem::buildUniversalSpec(name, bundleID, 0.02f);
    // The YAML goes out in one call, and a failed write ends the command with status 1.
    if (!standard_output::line(spec.companionXcodeGenYAML)) return call.failure(standard_output::lastError());
    return 0;
}

}  // namespace

// The argument limits stay at 0, so a stray word is refused by the parser. The extern declaration
// in Commands.h gives this const object the external linkage that the command table needs.
constinit const cli::Command kCompanionSpecCommand{
    .name = "companion-spec",
    .summary = "print the YAML project description of the console and tabletop companion targets",
    .options = kCompanionOptions,
    .example = "vantor3d companion-spec --name Bay > companion.yml",
    .run = runCompanionSpec,
};

}  // namespace vantor
