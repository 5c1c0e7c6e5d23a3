// The store's mapping to and from the kit's blueprint document, and its voice commands.

#include <algorithm>

#include "Vantor3D/VantorStore/VantorStore.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelAppID.h"
#include "ZentrelNextKit/ZeroServerNetSync/ZentrelCloudWorkspaceSync.h"

namespace vantor {
namespace {

// Only the title carries this prefix. The preset ID is stored bare, because loading looks it up as
// an exact raw value.
constexpr std::string_view kTitlePrefix = "Vantor · ";
constexpr std::string_view kWorkspaceSlot = "garage_latest";

struct Bounds {
    double low, high;
};
constexpr Bounds kBayWidthFt{12, 32};
constexpr Bounds kBayDepthFt{18, 30};
// The same 35 that step() divides by, so a loaded angle gives a steering input within -1 to 1: the
// default 14 degrees becomes 0.4.
constexpr Bounds kSteerDeg{-35, 35};

// Upper limit first, then the lower. A NaN is not below the upper limit, so it ends there instead
// of reaching the store.
double bounded(double value, Bounds bounds) {
    // For the bay width, 40 becomes 32, 5 becomes 12 and 22 passes through unchanged.
    const double upper = !(value <= bounds.high) ? bounds.high : value;
    return upper < bounds.low ? bounds.low : upper;
}

}  // namespace

// Values go out as they stand, since the setters do not bound them: a width set to 40 is written
// as 40 and comes back as 32 when applied.
zentrel::Zentrel3DBlueprint VantorStore::makeBlueprint() {
    zentrel::Zentrel3DBlueprint blueprint;
    blueprint.schemaVersion = 1;
    blueprint.kind = zentrel::BlueprintSceneKind::roomLayout;
    blueprint.presetID = std::string(rawValue(layout_));
    blueprint.title = std::string(kTitlePrefix) + blueprint.presetID;
    // These keys and those of the flags must match the strings in applyBlueprint, which skips a
    // key it does not find; the steering key differs from its property name.
    blueprint.parameters = {
        {"bayWidthFt", bayWidthFt_}, {"bayDepthFt", bayDepthFt_}, {"steerDeg", pullInSteerDeg_}};
    blueprint.flags = {{"carDoor", carDoorOpen_},
                       {"liftgate", liftgateOpen_},
                       {"garageDoor", garageDoorOpen_},
                       {"evCharger", evChargerPlugged_}};
    // A fresh sync object per save picks up what other devices stored since the last one.
    zentrel::ZentrelCloudWorkspaceSync(zentrel::ZentrelAppID::workshopBay)
        .saveBlueprint(kWorkspaceSlot, blueprint);
    return blueprint;
}

void VantorStore::applyBlueprint(const zentrel::Zentrel3DBlueprint& blueprint) {
    // An absent key leaves the current value alone, so a partial blueprint changes only what it
    // lists. Going through the setters keeps subscribers informed.
    const auto parameter = [&](const char* key, Bounds bounds, void (VantorStore::*set)(double)) {
        if (const auto found = blueprint.parameters.find(key); found != blueprint.parameters.end()) {
            (this->*set)(bounded(found->second, bounds));
        }
    };
    parameter("bayWidthFt", kBayWidthFt, &VantorStore::setBayWidthFt);
    parameter("bayDepthFt", kBayDepthFt, &VantorStore::setBayDepthFt);
    parameter("steerDeg", kSteerDeg, &VantorStore::setPullInSteerDeg);

    const auto flag = [&](const char* key, void (VantorStore::*set)(bool)) {
        if (const auto found = blueprint.flags.find(key); found != blueprint.flags.end())
            (this->*set)(found->second);
    };
    flag("carDoor", &VantorStore::setCarDoorOpen);
    flag("liftgate", &VantorStore::setLiftgateOpen);
    flag("garageDoor", &VantorStore::setGarageDoorOpen);
    flag("evCharger", &VantorStore::setEvChargerPlugged);

    // An unknown preset ID keeps the current layout, while the parameters and flags above stay
    // applied.
    if (const auto layout = garageBayLayoutFromRaw(blueprint.presetID)) setLayout(*layout);
    setStatusBanner("Loaded Garage Blueprint: " + blueprint.title);
}

// Action names match exactly, case included. Each one flips a state instead of setting it, so the
// same command given twice ends where it began.
void VantorStore::handleVoice(const zentrel::VoiceCommandResolution& resolution) {
    const std::string& action = resolution.actionID;
    if (action == "toggle_liftgate") {
        toggleLiftgate();
    } else if (action == "toggle_car_door") {
        toggleCarDoor();
    } else if (action == "toggle_garage_door") {
        toggleGarageDoor();
    } else if (action == "toggle_ev_charger") {
        toggleEVCharger();
    }
}

}  // namespace vantor
