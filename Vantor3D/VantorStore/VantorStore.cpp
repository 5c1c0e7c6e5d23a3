#include "Vantor3D/VantorStore/VantorStore.h"

#include <algorithm>
#include <cmath>

#include "ZentrelNextKit/ZentrelSoundFab3Foley/ZentrelSoundFab3Foley.h"

namespace vantor {
namespace {

constexpr float presettleStep = 1.0f / 60.0f;  // 0.016666668
constexpr int presettleSteps = 48;
constexpr int cableSettleSteps = 300;
constexpr float gravity = 9.81f;
constexpr float pullInSpeed = 0.65f;  // m/s: the car counts as always creeping forward into the bay

// The wall box's outlet and the car's charge port, in scene metres.
constexpr platform::Float3 cableAnchor{-2.95f, 1.32f, -0.42f};
constexpr platform::Float3 chargePort{-1.04f, 0.94f, 1.18f};

}  // namespace

VantorStore::VantorStore() {
    carDoorSpring_.targetAngleRad = carDoorSpring_.maxOpenRad;
    liftgateSpring_.targetAngleRad = liftgateSpring_.maxOpenRad;
    garageDoorSpring_.targetAngleRad = garageDoorSpring_.maxOpenRad;
    // The first frame shows the doors already (nearly) open rather than opening.
    for (int i = 0; i < presettleSteps; ++i) {
        carDoorSpring_.step(presettleStep, carDoorOpen_);
        liftgateSpring_.step(presettleStep, liftgateOpen_);
        garageDoorSpring_.step(presettleStep, garageDoorOpen_);
    }
    settleForLaunch();
}

// The 48 steps leave the driver door past its stop and the other two short of theirs, the car
// pointing straight ahead while its steering aims it 11 degrees round, and the cable stretched
// straight from where it was made until it falls onto its pins: left to the frame loop, that is
// 3.5 s of simulated motion at every launch that nobody asked for, and a slow renderer stretches it
// to ten seconds of drawing. The same steps carry on here until the scene is at rest, so the first
// frame stands still.
void VantorStore::settleForLaunch() {
    constexpr int maxSteps = 60 * 30;
    for (int i = 0; i < maxSteps; ++i) {
        const zentrel::HydraulicDoorSpring car = carDoorSpring_, lift = liftgateSpring_,
                                           garage = garageDoorSpring_;
        carDoorSpring_.step(presettleStep, carDoorOpen_);
        liftgateSpring_.step(presettleStep, liftgateOpen_);
        garageDoorSpring_.step(presettleStep, garageDoorOpen_);
        if (carDoorSpring_ == car && liftgateSpring_ == lift && garageDoorSpring_ == garage) break;
    }
    // The wheels of the parked car have not rolled: only its steering angle settles.
    zentrel::AckermannCasterSwivel steering = steeringPhysics_;
    for (int i = 0; i < maxSteps; ++i) {
        const zentrel::AckermannCasterSwivel before = steering;
        steering.step(presettleStep, pullInSpeed, static_cast<float>(pullInSteerDeg_ / 35.0));
        if (steering.frontLeftYawRad == before.frontLeftYawRad &&
            steering.frontRightYawRad == before.frontRightYawRad)
            break;
    }
    steeringPhysics_.frontLeftYawRad = steering.frontLeftYawRad;
    steeringPhysics_.frontRightYawRad = steering.frontRightYawRad;
    // The cable never stops bit for bit (its constraint passes do not converge); after five seconds
    // with the current at its starting value, none, it moves by less than 0.2 mm a step.
    if (evChargerPlugged_) {
        for (int i = 0; i < cableSettleSteps; ++i)
            evCableSolver_->step(cableAnchor, chargePort, {0.0f, 0.0f}, gravity, presettleStep);
    }
}

int VantorStore::sideDoorClearanceInches() const {
    const auto base = static_cast<long long>((bayWidthFt_ - 14.2) * 5.2);
    const long long clearance = carDoorOpen_ ? base - 16 : base + 12;
    return static_cast<int>(std::max(clearance, 8LL));
}

bool VantorStore::toggleDoor(bool& open, zentrel::HydraulicDoorSpring& spring, std::string_view openProperty,
                             std::string_view springProperty, zentrel::SoundFab3FoleyCue cue,
                             zentrel::ZentrelHapticSignature haptic) {
    toggleNotifying(open, openProperty);
    // Closing needs nothing here: the next step drives the target from the flag.
    if (open) {
        spring.targetAngleRad = spring.maxOpenRad;
        notify(springProperty);
    }
    zentrel::ZentrelSoundFab3Foley::shared().play(cue, haptic);
    return open;
}

void VantorStore::toggleCarDoor() {
    const bool open =
        toggleDoor(carDoorOpen_, carDoorSpring_, property::carDoorOpen, property::carDoorSpring,
                   zentrel::SoundFab3FoleyCue::softCloseLatch, zentrel::ZentrelHapticSignature::heavyLatch);
    setStatusBanner(open
                        ? "Driver Door Open · " + std::to_string(sideDoorClearanceInches()) + "\" Side Buffer"
                        : "Driver Door Closed");
}

void VantorStore::toggleLiftgate() {
    const bool open =
        toggleDoor(liftgateOpen_, liftgateSpring_, property::liftgateOpen, property::liftgateSpring,
                   zentrel::SoundFab3FoleyCue::hydraulicDoor, zentrel::ZentrelHapticSignature::heavyLatch);
    setStatusBanner(open ? "Power Liftgate Raised · " + std::to_string(liftgateHeadroomInches()) +
                               "\" Track Margin"
                         : "Power Liftgate Closed");
}

void VantorStore::toggleGarageDoor() {
    const bool open =
        toggleDoor(garageDoorOpen_, garageDoorSpring_, property::garageDoorOpen, property::garageDoorSpring,
                   zentrel::SoundFab3FoleyCue::hydraulicDoor, zentrel::ZentrelHapticSignature::rumbleImpact);
    setStatusBanner(open ? "Overhead Sectional Door Raised" : "Overhead Sectional Door Closed");
}

void VantorStore::toggleEVCharger() {
    toggleNotifying(evChargerPlugged_, property::evChargerPlugged);
    zentrel::ZentrelSoundFab3Foley::shared().play(zentrel::SoundFab3FoleyCue::uiGlassConfirm,
                                                  zentrel::ZentrelHapticSignature::softClick);
    setStatusBanner(evChargerPlugged_ ? "48A Level-2 EV Cable Connected (11.5 kW)"
                                      : "EV Cable Holstered on Wall Box");
}

void VantorStore::toggleCoop() {
    toggleNotifying(coopActive_, property::coopActive);
    if (coopActive_) {
        // A bot stands in for the second designer; its packet is already filed, so it is dropped here.
        (void)coopSession_.stepBotBackfill(2, platform::Float3{1.5f, 0.0f, 0.0f}, std::max(simTime_, 1.0f),
                                           1);
    }
    setStatusBanner(coopActive_ ? "2P Co-Design Live · Zero-Server Peer Synced"
                                : "Solo Garage Designer Active");
}

void VantorStore::step(float dt) {
    // Written as a comparison so that a NaN step becomes the upper limit.
    const float h = std::max(dt < 0.033f ? dt : 0.033f, 0.004f);
    simTime_ = simTime_ + h;
    notify(property::simTime);
    carDoorSpring_.step(h, carDoorOpen_);
    notify(property::carDoorSpring);
    liftgateSpring_.step(h, liftgateOpen_);
    notify(property::liftgateSpring);
    garageDoorSpring_.step(h, garageDoorOpen_);
    notify(property::garageDoorSpring);
    const auto steerInput = static_cast<float>(pullInSteerDeg_ / 35.0);
    steeringPhysics_.step(h, pullInSpeed, steerInput);
    notify(property::steeringPhysics);
    if (evChargerPlugged_) {
        // A gentle sideways sway along x with a period of about 7 s.
        const platform::Float2 sway{0.08f * std::sin(0.9f * simTime_), 0.0f};
        evCableSolver_->step(cableAnchor, chargePort, sway, gravity, h);
    }
}

}  // namespace vantor
