#include <cstdio>

#include "Vantor3D/VantorApp/Commands/Commands.h"
#include "Vantor3D/VantorStore/VantorStore.h"

namespace vantor {

int runStoreDemoCommand(CommandArgs) {
    VantorStore store;
    constexpr int frames = 180;  // three seconds at 60 Hz
    for (int i = 0; i < frames; ++i) store.step(1.0f / 60.0f);

    std::printf("Vantor 3D: simulated %.2f s of the garage bay without a window.\n", store.simTime());
    std::printf("Bay %.1f ft wide: side-door clearance %d\" (%s), liftgate headroom %d\".\n",
                store.bayWidthFt(), store.sideDoorClearanceInches(),
                store.isClearanceSafe() ? "safe" : "tight", store.liftgateHeadroomInches());
    std::printf("Driver door %d%% open, liftgate %d%%, overhead door %d%%.\n",
                store.carDoorSpring().openPercent(), store.liftgateSpring().openPercent(),
                store.garageDoorSpring().openPercent());
    std::printf("%s\n", store.statusBanner().c_str());
    return 0;
}

}  // namespace vantor
