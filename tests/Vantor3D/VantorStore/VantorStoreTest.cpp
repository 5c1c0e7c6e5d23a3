/*
 * Drives the store through its public setters, toggles and step(), then reads back flags, banner,
 * clearances, springs, steering and cable. Commands act at once on flags and banners, while motion
 * advances only through step(), so tests of movement run a number of frames first. A new store is
 * already settled with its doors open and its cable plugged in, which is the starting point the
 * expectations build on. Several tests copy the state before acting and compare it afterwards,
 * some exactly and some within a tolerance.
 */
#include "Vantor3D/VantorStore/VantorStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using vantor::GarageBayLayout;
using vantor::VantorStore;

namespace {

// Logs the property names a store announces, in order and with repeats. The subscription captures
// this object's address, so a Recorder must stay where it is for as long as the store may still
// notify.
struct Recorder {
    explicit Recorder(VantorStore& store) {
        store.subscribe([this](std::string_view p) { names.emplace_back(p); });
    }
    bool saw(std::string_view name) const {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    std::vector<std::string> names;
};

// With the default step, 60 frames make one simulated second, so the 600 frames used below are
// ten.
void runFrames(VantorStore& store, int frames, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < frames; ++i) store.step(dt);
}

}  // namespace

TEST(VantorStoreTest, FreshStoreHasItsDefaultsAndPreSettledDoors) {
    VantorStore store;
    EXPECT_EQ(store.bayWidthFt(), 22.0);
    EXPECT_EQ(store.bayDepthFt(), 22.0);
    EXPECT_EQ(store.layout(), GarageBayLayout::twoCarEV);
    EXPECT_TRUE(store.carDoorOpen() && store.liftgateOpen() && store.garageDoorOpen() &&
                store.evChargerPlugged());
    EXPECT_EQ(store.pullInSteerDeg(), 14.0);
    EXPECT_FALSE(store.coopActive());
    EXPECT_EQ(store.simTime(), 0.0f);
    EXPECT_EQ(store.statusBanner(), "EV Bay Clearance Verified · 48A Level-2 Ready");
    EXPECT_EQ(store.sideDoorClearanceInches(), 24);
    EXPECT_TRUE(store.isClearanceSafe());
    EXPECT_EQ(store.liftgateHeadroomInches(), 14);

    // The doors: 48 pre-settling steps, as the springs stepped on their own, then on to rest.
    struct Door {
        // A reference to the store's own spring, next to a separate copy that the test steps by
        // hand from the same constants.
        const zentrel::HydraulicDoorSpring& inStore;
        zentrel::HydraulicDoorSpring spring;
        float after48;
    };
    // The last value is the expected angle after 48 steps; NAN marks a door for which no such
    // value is checked.
    Door doors[] = {{store.carDoorSpring(), {1.18f, 28.0f, 7.2f}, 1.2334f},
                    {store.liftgateSpring(), {1.38f, 24.0f, 6.8f}, NAN},
                    {store.garageDoorSpring(), {1.48f, 18.0f, 6.5f}, 1.4352f}};
    for (Door& door : doors) {
        SCOPED_TRACE(door.spring.maxOpenRad);
        door.spring.targetAngleRad = door.spring.maxOpenRad;
        for (int i = 0; i < 48; ++i) door.spring.step(1.0f / 60.0f, true);
        if (!std::isnan(door.after48)) {
            EXPECT_NEAR(door.spring.angleRad, door.after48, 1e-4f);
        }
        int steps = 0;
        // Steps until a step changes nothing, so the spring has reached a fixed point of its float
        // arithmetic and not just come close. The limit of 5000 only ends the loop if that never
        // happens.
        for (zentrel::HydraulicDoorSpring before{}; !(before == door.spring) && steps < 5000; ++steps) {
            before = door.spring;
            door.spring.step(1.0f / 60.0f, true);
        }
        // 1800 steps are 30 simulated seconds.
        EXPECT_LT(steps, 1800);
        // Exact equality holds only if the store's spring has the same constants and has reached
        // the same fixed point.
        EXPECT_EQ(door.inStore, door.spring);
        EXPECT_NEAR(door.inStore.angleRad, door.inStore.maxOpenRad, 1e-6f);
    }
    // The steering angle at its rest for 14 degrees, the wheels not rolled.
    EXPECT_NEAR(store.steeringPhysics().frontLeftYawRad, -0.7622f, 1e-4f);
    EXPECT_NEAR(store.steeringPhysics().frontRightYawRad, -0.6125f, 1e-4f);
    EXPECT_EQ(store.steeringPhysics().wheelSpinRad, 0.0f);
}

TEST(VantorStoreTest, TheLaunchStateIsAtRest) {
    VantorStore store;
    // These are copies, as is the node list below, so the steps that follow cannot change the
    // values compared against.
    const auto car = store.carDoorSpring(), lift = store.liftgateSpring(), garage = store.garageDoorSpring();
    const auto steering = store.steeringPhysics();
    const auto cable = store.evCableSolver()->nodes;
    // The cable already hangs between its pins, its lowest point low in the middle.
    ASSERT_EQ(cable.size(), 14u);
    EXPECT_LT(std::min_element(cable.begin(), cable.end(), [](auto a, auto b) { return a.y < b.y; })->y,
              0.7f);
    // Half a second at 60 frames a second moves the cable by under a millimetre (its current has
    // only begun to sway it) and the doors and the steering not at all; nor do slow frames (the
    // longest step), under which the cable hangs a little differently.
    for (float dt : {1.0f / 60.0f, 0.033f}) {
        // Both passes use the same store, so the slow frames start from where the 60 Hz frames
        // ended.
        SCOPED_TRACE(dt);
        for (int i = 0; i < 30; ++i) store.step(dt);
        EXPECT_EQ(store.carDoorSpring().angleRad, car.angleRad);
        EXPECT_EQ(store.liftgateSpring().angleRad, lift.angleRad);
        EXPECT_EQ(store.garageDoorSpring().angleRad, garage.angleRad);
        EXPECT_NEAR(store.steeringPhysics().frontLeftYawRad, steering.frontLeftYawRad, 1e-6f);
        EXPECT_NEAR(store.steeringPhysics().frontRightYawRad, steering.frontRightYawRad, 1e-6f);
        // The cable is compared only after the 60 Hz pass, because longer steps shift its resting
        // shape.
        if (dt > 0.02f) break;
        float moved = 0;
        for (std::size_t i = 0; i < cable.size(); ++i)
            moved = std::max(moved, platform::length(store.evCableSolver()->nodes[i] - cable[i]));
        EXPECT_LT(moved, 0.001f);
    }
}

// The door's effect is not a fixed deduction: closing it gains 28 inches at 22 ft (24 to 52) but
// only 3 at 14 ft (8 to 11). The safe flag is false at 14 inches and true at 18, so the limit lies
// between them.
TEST(VantorStoreTest, SideDoorClearanceByWidthAndDoor) {
    struct Case {
        double widthFt;
        bool doorOpen;
        int inches;
        bool safe;
    };
    const Case cases[] = {
        {22, true, 24, true}, {22, false, 52, true}, {14, true, 8, false},   {14, false, 11, false},
        {28, true, 55, true}, {20, true, 14, false}, {20.8, true, 18, true}, {21, true, 19, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.widthFt << " ft, door open " << c.doorOpen);
        VantorStore store;
        store.setBayWidthFt(c.widthFt);
        store.setCarDoorOpen(c.doorOpen);
        EXPECT_EQ(store.sideDoorClearanceInches(), c.inches);
        EXPECT_EQ(store.isClearanceSafe(), c.safe);
    }
}

TEST(VantorStoreTest, CommandsFlipTheirFlagAndSetTheirBanner) {
    struct Case {
        const char* name;
        // Member function pointers convert to these types, with the store passed as the first
        // argument.
        std::function<void(VantorStore&)> command;
        std::function<bool(const VantorStore&)> flag;
        // The first press leaves the default state, so the doors and the charger report closing or
        // unplugging here, while co-op, which starts off, reports going live.
        const char* bannerAfterFirst;
        const char* bannerAfterSecond;
    };
    const Case cases[] = {
        {"driver door", &VantorStore::toggleCarDoor, &VantorStore::carDoorOpen, "Driver Door Closed",
         "Driver Door Open · 24\" Side Buffer"},
        {"liftgate", &VantorStore::toggleLiftgate, &VantorStore::liftgateOpen, "Power Liftgate Closed",
         "Power Liftgate Raised · 14\" Track Margin"},
        {"garage door", &VantorStore::toggleGarageDoor, &VantorStore::garageDoorOpen,
         "Overhead Sectional Door Closed", "Overhead Sectional Door Raised"},
        {"charger", &VantorStore::toggleEVCharger, &VantorStore::evChargerPlugged,
         "EV Cable Holstered on Wall Box", "48A Level-2 EV Cable Connected (11.5 kW)"},
        {"co-op", &VantorStore::toggleCoop, &VantorStore::coopActive,
         "2P Co-Design Live · Zero-Server Peer Synced", "Solo Garage Designer Active"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VantorStore store;
        const bool initial = c.flag(store);
        c.command(store);
        EXPECT_NE(c.flag(store), initial);
        EXPECT_EQ(store.statusBanner(), c.bannerAfterFirst);
        // The second press must restore the flag but not the launch banner; it sets the text for
        // the state it returns to.
        c.command(store);
        EXPECT_EQ(c.flag(store), initial);
        EXPECT_EQ(store.statusBanner(), c.bannerAfterSecond);
    }
}

TEST(VantorStoreTest, ClosedDriverDoorAtTwentyTwoFeetReportsFiftyTwo) {
    VantorStore store;
    store.toggleCarDoor();
    EXPECT_EQ(store.sideDoorClearanceInches(), 52);
}

TEST(VantorStoreTest, LiftgateBannerAlwaysReportsFourteenInches) {
    VantorStore store;
    // At 14 ft the side clearance falls to 8 inches, yet the number in the liftgate banner must
    // not follow the width.
    store.setBayWidthFt(14);
    store.setLiftgateOpen(false);
    store.toggleLiftgate();
    EXPECT_EQ(store.statusBanner(), "Power Liftgate Raised · 14\" Track Margin");
}

TEST(VantorStoreTest, OpeningADoorRetargetsItsSpringAndClosingLeavesItToTheStep) {
    VantorStore store;
    store.setGarageDoorOpen(false);
    // Ten seconds of steps let the closed flag reach the spring's target, so the value checked
    // after the toggle can only come from the toggle.
    runFrames(store, 600);
    ASSERT_EQ(store.garageDoorSpring().targetAngleRad, 0.0f);
    Recorder recorder(store);
    store.toggleGarageDoor();
    EXPECT_EQ(store.garageDoorSpring().targetAngleRad, 1.48f);
    EXPECT_TRUE(recorder.saw("garageDoorSpring"));

    store.toggleCarDoor();  // now closed: the spring keeps its open target until the next step
    EXPECT_EQ(store.carDoorSpring().targetAngleRad, 1.18f);
    const float angleBefore = store.carDoorSpring().angleRad;
    // The step copies the closed flag into the target; before it, the flag and the spring
    // disagree.
    store.step(1.0f / 60.0f);
    EXPECT_EQ(store.carDoorSpring().targetAngleRad, 0.0f);
    runFrames(store, 120);
    // After two more seconds the door must be below a tenth of its starting angle, which leaves
    // room for a slow approach to zero.
    EXPECT_LT(store.carDoorSpring().angleRad, 0.1f * angleBefore);
}

TEST(VantorStoreTest, SettersNotifyOnlyOnChangeAndTogglesAlways) {
    VantorStore store;
    Recorder recorder(store);
    // These four calls pass the values the store already holds, so no notification may come from
    // them.
    store.setBayWidthFt(22.0);
    store.setPullInSteerDeg(14.0);
    store.setStatusBanner(store.statusBanner());
    store.setCarDoorOpen(true);
    EXPECT_TRUE(recorder.names.empty());
    // NaN compares unequal even to itself, so the second NaN counts as a change too. With the 20.0
    // after it that makes three notifications.
    store.setBayWidthFt(NAN);
    store.setBayWidthFt(NAN);
    store.setBayWidthFt(20.0);
    EXPECT_EQ(std::count(recorder.names.begin(), recorder.names.end(), "bayWidthFt"), 3);
    store.toggleCoop();
    store.toggleCoop();
    EXPECT_EQ(std::count(recorder.names.begin(), recorder.names.end(), "coopActive"), 2);
}

TEST(VantorStoreTest, StepClampsItsTimeStep) {
    struct Case {
        const char* name;
        float dt;
        float advance;
    };
    // The step is held between 0.004 and 0.033 seconds, and NaN ends up at the upper bound instead
    // of spreading into the clock. A new store's clock is 0, so after one step it equals the step
    // actually used.
    const Case cases[] = {
        {"long", 0.1f, 0.033f}, {"zero", 0.0f, 0.004f}, {"NaN", NAN, 0.033f}, {"frame", 0.02f, 0.02f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VantorStore store;
        store.step(c.dt);
        EXPECT_EQ(store.simTime(), c.advance);
    }
}

TEST(VantorStoreTest, AtRestAStepChangesOnlyClockAndSteering) {
    VantorStore store;
    store.setCarDoorOpen(false);
    store.setLiftgateOpen(false);
    store.setGarageDoorOpen(false);
    store.setEvChargerPlugged(false);
    // Fifteen seconds are enough for the closing doors to reach an angle of exactly 0, which the
    // assertion below requires before the single step is measured.
    runFrames(store, 900);
    const auto car = store.carDoorSpring(), lift = store.liftgateSpring(), garage = store.garageDoorSpring();
    ASSERT_EQ(car.angleRad, 0.0f);
    const float spin = store.steeringPhysics().wheelSpinRad;
    const auto cable = store.evCableSolver()->nodes;
    const float time = store.simTime();
    store.step(1.0f / 60.0f);
    // Resting doors keep angle, target and burst; their velocities are denormal remnants at most.
    for (auto [now, before] : {std::pair{store.carDoorSpring(), car}, std::pair{store.liftgateSpring(), lift},
                               std::pair{store.garageDoorSpring(), garage}}) {
        EXPECT_EQ(now.angleRad, 0.0f);
        EXPECT_EQ(now.targetAngleRad, before.targetAngleRad);
        EXPECT_EQ(now.vaporBurst01, 0.0f);
        EXPECT_LT(std::fabs(now.angularVelocity), 1e-30f);
    }
    // The cable is unplugged here, so its nodes must be identical, not merely close.
    EXPECT_EQ(store.evCableSolver()->nodes, cable);
    EXPECT_EQ(store.simTime(), time + 1.0f / 60.0f);
    // The wheels keep rolling while everything else rests: 0.65 × 4.5 / 60 is about 0.04875
    // radians for one frame.
    EXPECT_NEAR(store.steeringPhysics().wheelSpinRad - spin, (1.0f / 60.0f) * 0.65f * 4.5f, 1e-5f);
}

TEST(VantorStoreTest, WheelsConvergeForFourteenDegrees) {
    VantorStore store;
    // The yaw angles are those of the launch state, so this also shows that ten seconds of
    // stepping do not make them drift.
    runFrames(store, 600);
    EXPECT_NEAR(store.steeringPhysics().frontLeftYawRad, -0.7622f, 1e-4f);
    EXPECT_NEAR(store.steeringPhysics().frontRightYawRad, -0.6125f, 1e-4f);
}

TEST(VantorStoreTest, CableSettlesWithinASecondAndFreezesWhileUnplugged) {
    VantorStore store;
    runFrames(store, 60);
    // This is a reference into the solver, so it shows the current nodes after later steps and
    // toggles.
    const auto& nodes = store.evCableSolver()->nodes;
    const auto lowest =
        std::min_element(nodes.begin(), nodes.end(), [](auto a, auto b) { return a.y < b.y; });
    // The lowest node may be number 7, 8 or 9, counting from 0.
    EXPECT_NEAR(static_cast<double>(lowest - nodes.begin()), 8.0, 1.0);
    EXPECT_NEAR(lowest->y, 0.6f, 0.1f);
    // The two end nodes are pinned, so they are compared exactly, unlike the free nodes between
    // them.
    EXPECT_EQ(nodes.front(), (platform::Float3{-2.95f, 1.32f, -0.42f}));
    EXPECT_EQ(nodes.back(), (platform::Float3{-1.04f, 0.94f, 1.18f}));

    store.toggleEVCharger();
    // Plain auto drops the reference, which makes this a snapshot that later steps leave alone.
    const auto frozen = nodes;
    runFrames(store, 120);
    EXPECT_EQ(nodes, frozen);

    // Plugging in resumes from the frozen history: no node jumps.
    store.toggleEVCharger();
    store.step(1.0f / 60.0f);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_LT(platform::distance(nodes[i], frozen[i]), 0.02f) << "node " << i;
    }
}
