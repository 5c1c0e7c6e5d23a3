#pragma once
// The application's one model object: what the user edits about the bay and the car, the springs
// that animate the three doors, the steering model, the charging cable, a simulation clock and the
// status banner. Observable: subscribers hear the name of each property that changes. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "Platform/Core/Observable.h"
#include "Vantor3D/VantorStore/GarageBayLayout.h"
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelVoiceIntentParser.h"
#include "ZentrelNextKit/TactileCoopPhysicsKit/AckermannCasterSwivel.h"
#include "ZentrelNextKit/TactileCoopPhysicsKit/HydraulicDoorSpring.h"
#include "ZentrelNextKit/TactileCoopPhysicsKit/VerletCableSolver.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/Zentrel3DBlueprint.h"
#include "ZentrelNextKit/ZentrelBonjourBridge/ZentrelBonjourBridge.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/SoundFab3FoleyCue.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/ZentrelHapticSignature.h"
#include "ZentrelNextKit/ZeroServerNetSync/ZentrelZeroServerSession.h"

namespace vantor {

// Property names passed to subscribers.
namespace property {
inline constexpr std::string_view bayWidthFt = "bayWidthFt";
inline constexpr std::string_view bayDepthFt = "bayDepthFt";
inline constexpr std::string_view layout = "layout";
inline constexpr std::string_view carDoorOpen = "carDoorOpen";
inline constexpr std::string_view liftgateOpen = "liftgateOpen";
inline constexpr std::string_view garageDoorOpen = "garageDoorOpen";
inline constexpr std::string_view evChargerPlugged = "evChargerPlugged";
inline constexpr std::string_view pullInSteerDeg = "pullInSteerDeg";
inline constexpr std::string_view coopActive = "coopActive";
inline constexpr std::string_view carDoorSpring = "carDoorSpring";
inline constexpr std::string_view liftgateSpring = "liftgateSpring";
inline constexpr std::string_view garageDoorSpring = "garageDoorSpring";
inline constexpr std::string_view steeringPhysics = "steeringPhysics";
inline constexpr std::string_view simTime = "simTime";
inline constexpr std::string_view statusBanner = "statusBanner";
}  // namespace property

class VantorStore : public platform::Observable {
  public:
    // Opens the three doors and pre-settles their springs (48 steps of 1/60 s), then steps the
    // springs and the steering angle on until they are at rest: the first frame stands still.
    VantorStore();

    double bayWidthFt() const { return bayWidthFt_; }
    double bayDepthFt() const { return bayDepthFt_; }
    GarageBayLayout layout() const { return layout_; }
    [[nodiscard]] bool carDoorOpen() const { return carDoorOpen_; }
    [[nodiscard]] bool liftgateOpen() const { return liftgateOpen_; }
    [[nodiscard]] bool garageDoorOpen() const { return garageDoorOpen_; }
    [[nodiscard]] bool evChargerPlugged() const { return evChargerPlugged_; }
    double pullInSteerDeg() const { return pullInSteerDeg_; }
    [[nodiscard]] bool coopActive() const { return coopActive_; }
    const zentrel::HydraulicDoorSpring& carDoorSpring() const { return carDoorSpring_; }
    const zentrel::HydraulicDoorSpring& liftgateSpring() const { return liftgateSpring_; }
    const zentrel::HydraulicDoorSpring& garageDoorSpring() const { return garageDoorSpring_; }
    const zentrel::AckermannCasterSwivel& steeringPhysics() const { return steeringPhysics_; }
    // Shared with the scene, which reads the nodes every frame; not observed.
    const std::shared_ptr<zentrel::VerletCableSolver>& evCableSolver() const { return evCableSolver_; }
    // The peer session behind co-design, fixed for the store's life and never attached to a
    // match here: switching co-op on files one bot packet into it. Not observed.
    zentrel::ZentrelZeroServerSession& coopSession() { return coopSession_; }
    const zentrel::ZentrelZeroServerSession& coopSession() const { return coopSession_; }
    // The local-network bridge, made with the store and never started by the application: it stays
    // idle unless someone else starts it. Not observed.
    zentrel::ZentrelBonjourBridge& bonjourBridge() { return *bonjourBridge_; }
    const zentrel::ZentrelBonjourBridge& bonjourBridge() const { return *bonjourBridge_; }
    float simTime() const { return simTime_; }
    const std::string& statusBanner() const { return statusBanner_; }

    // Setters notify only when the value changes (a NaN always does).
    void setBayWidthFt(double feet) { assignNotifying(bayWidthFt_, feet, property::bayWidthFt); }
    void setBayDepthFt(double feet) { assignNotifying(bayDepthFt_, feet, property::bayDepthFt); }
    void setLayout(GarageBayLayout layout) { assignNotifying(layout_, layout, property::layout); }
    void setPullInSteerDeg(double degrees) {
        assignNotifying(pullInSteerDeg_, degrees, property::pullInSteerDeg);
    }
    void setStatusBanner(std::string banner) {
        assignNotifying(statusBanner_, std::move(banner), property::statusBanner);
    }
    // Plain flag assignment (blueprint loading): no spring, cue or banner; notifies only on change.
    void setCarDoorOpen(bool open) { assignNotifying(carDoorOpen_, open, property::carDoorOpen); }
    void setLiftgateOpen(bool open) { assignNotifying(liftgateOpen_, open, property::liftgateOpen); }
    void setGarageDoorOpen(bool open) { assignNotifying(garageDoorOpen_, open, property::garageDoorOpen); }
    void setEvChargerPlugged(bool plugged) {
        assignNotifying(evChargerPlugged_, plugged, property::evChargerPlugged);
    }

    // Inches the open driver door leaves to the side wall; never below 8.
    int sideDoorClearanceInches() const;
    // At least 18 inches.
    [[nodiscard]] bool isClearanceSafe() const { return sideDoorClearanceInches() >= 18; }
    int liftgateHeadroomInches() const { return liftgateOpen_ ? 14 : 38; }

    void toggleCarDoor();
    void toggleLiftgate();
    void toggleGarageDoor();
    void toggleEVCharger();
    void toggleCoop();

    // The bay as an application-neutral blueprint; also saves it as "garage_latest" in this
    // application's cloud workspace (VantorStoreBlueprint.cpp).
    zentrel::Zentrel3DBlueprint makeBlueprint();
    // Loads the recognised parameters (bounded), flags and layout, then sets the banner. Springs
    // are not retargeted and nothing is played: the next steps move the doors.
    void applyBlueprint(const zentrel::Zentrel3DBlueprint& blueprint);
    // Runs the command a garage voice action names, exactly as its dock button; others do nothing.
    void handleVoice(const zentrel::VoiceCommandResolution& resolution);

    // One frame: dt in seconds, clamped to 0.004–0.033. No allocation.
    void step(float dt);

  private:
    // After the pre-settling steps: the doors and the steering angle stepped on until at rest.
    void settleForLaunch();
    // The shape every door command shares: flip the flag, aim an opening door's spring at its open
    // angle, play the cue. Returns the new flag.
    [[nodiscard]] bool toggleDoor(bool& open, zentrel::HydraulicDoorSpring& spring,
                                  std::string_view openProperty, std::string_view springProperty,
                                  zentrel::SoundFab3FoleyCue cue, zentrel::ZentrelHapticSignature haptic);

    double bayWidthFt_ = 22.0;
    double bayDepthFt_ = 22.0;
    GarageBayLayout layout_ = GarageBayLayout::twoCarEV;
    bool carDoorOpen_ = true;
    bool liftgateOpen_ = true;
    bool garageDoorOpen_ = true;
    bool evChargerPlugged_ = true;
    double pullInSteerDeg_ = 14.0;
    bool coopActive_ = false;
    zentrel::HydraulicDoorSpring carDoorSpring_{1.18f, 28.0f, 7.2f};
    zentrel::HydraulicDoorSpring liftgateSpring_{1.38f, 24.0f, 6.8f};
    zentrel::HydraulicDoorSpring garageDoorSpring_{1.48f, 18.0f, 6.5f};
    zentrel::AckermannCasterSwivel steeringPhysics_;
    std::shared_ptr<zentrel::VerletCableSolver> evCableSolver_ = std::make_shared<zentrel::VerletCableSolver>(
        14, platform::Float3{-2.85f, 1.35f, -0.55f}, platform::Float3{-1.05f, 0.96f, 1.45f});
    zentrel::ZentrelZeroServerSession coopSession_{zentrel::ZeroServerMatchMode::dominoesMatch4P};
    const std::unique_ptr<zentrel::ZentrelBonjourBridge> bonjourBridge_ =
        std::make_unique<zentrel::ZentrelBonjourBridge>();
    float simTime_ = 0;
    std::string statusBanner_ = "EV Bay Clearance Verified · 48A Level-2 Ready";
};

}  // namespace vantor
