// vantor3d demo: the store without a window for three simulated seconds, and what it reports.

#include <cstdio>

#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorApp/Commands/StandardOutput.h"
#include "Vantor3D/VantorStore/VantorStore.h"

namespace vantor {
namespace {

// Builds the text in a 512-byte buffer; snprintf cuts anything longer to 511 characters plus the
// closing zero. The values must match the pattern's types, as with printf.
std::string format(const char* pattern, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

int runDemo(const cli::Invocation& call) {
    VantorStore store;
    constexpr int frames = 180;  // three seconds at 60 Hz
    // The loop does not wait between steps, so the three seconds pass as fast as the store can
    // compute them: 180 steps of 1/60 s.
    for (int i = 0; i < frames; ++i) store.step(1.0f / 60.0f);

    // The banner is appended outside format, so its length is not bound by the buffer and a
    // percent sign in it stays plain text.
    const std::string report =
        format("Vantor 3D: simulated %.2f s of the garage bay without a window.\n", store.simTime()) +
        format("Bay %.1f ft wide: side-door clearance %d\" (%s), liftgate headroom %d\".\n",
               store.bayWidthFt(), store.sideDoorClearanceInches(),
               store.isClearanceSafe() ? "safe" : "tight", store.liftgateHeadroomInches()) +
        format("Driver door %d%% open, liftgate %d%%, overhead door %d%%.\n",
               store.carDoorSpring().openPercent(), store.liftgateSpring().openPercent(),
               store.garageDoorSpring().openPercent()) +
        store.statusBanner() + "\n";
    if (!standard_output::write(report)) return call.failure(standard_output::lastError());
    return 0;
}

}  // namespace

constinit const cli::Command kDemoCommand{
    .name = "demo",
    .summary = "simulate the bay for three seconds and print its figures",
    .example = "vantor3d demo",
    .run = runDemo,
};

}  // namespace vantor
