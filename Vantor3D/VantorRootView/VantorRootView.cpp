/*
 * Builds the control layer over the 3D scene from the store's present state and turns input back
 * into store calls. body() stacks the top bar, badge row and dock, lays them over the hosted scene
 * and hands the result to the sheet presenter with the pill's sheets. Buttons, sliders and mapped
 * keys change the store and not the views, so a change shows when body() next runs; dependsOn()
 * tells which property changes call for that. The callbacks capture this object, so it has to stay
 * at one address while they are in use.
 */
#include "Vantor3D/VantorRootView/VantorRootView.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace vantor {

using namespace platform::ui;

namespace {

// Equal-width digits keep the sliders beside the labels from shifting as a value goes from, say,
// 21 to 22.
constexpr Font kSliderLabelFont = Font::system(TextStyle::caption2).bold().monospacedDigit();

std::string wholeNumber(double v) {
    // Truncation toward zero; the conversion needs a finite value in range.
    if (!std::isfinite(v) || std::fabs(v) > 1e15) return "0";
    // 22.9 gives "22", -7.5 gives "-7" and -0.6 gives "0", since the cast to an integer drops the
    // sign of a negative zero. The 1e15 limit above lies well inside the range of long long.
    return std::to_string(static_cast<long long>(std::trunc(v)));
}

// An unbounded maximum width lets a dock label grow into the room its row offers, so the
// background applied after it spans the pill and not just the text.
Frame maxWidthFrame() {
    Frame f;
    f.maxWidth = kInfinity;
    return f;
}

}  // namespace

// Works by exclusion: a name not listed here counts as shown, so a new store property causes
// rebuilds until it is added. Leaving one out costs extra work, while listing one that body()
// reads would leave the screen stale.
bool VantorRootView::dependsOn(std::string_view p) {
    return p != property::simTime && p != property::carDoorSpring && p != property::liftgateSpring &&
           p != property::garageDoorSpring && p != property::steeringPhysics;
}

// The pill asks for a blueprint, applies one and passes on voice results through these three
// callbacks, which reach the store by way of `this`. A copied or moved view would carry callbacks
// that still point at the old object.
VantorRootView::VantorRootView(VantorStore& store, std::function<double()> clock)
    : store_(store),
      clock_(std::move(clock)),
      pill_(
          zentrel::ZentrelAppID::workshopBay, zentrel::VoiceAppDomain::vantor, Color::mint(),
          [this] { return store_.makeBlueprint(); },
          [this](const zentrel::Zentrel3DBlueprint& b) { store_.applyBlueprint(b); },
          [this](const zentrel::VoiceCommandResolution& r) { store_.handleVoice(r); }) {
    // An empty std::function throws when called, so the default must be in place before the first
    // key press reads the time.
    if (!clock_) {
        clock_ = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    }
}

// The label shows the last whole foot reached, not the nearest: 22.9 reads "Bay Width 22'".
std::string VantorRootView::bayWidthLabel(double feet) {
    return "Bay Width " + wholeNumber(feet) + "'";
}

std::string VantorRootView::steerLabel(double degrees) {
    return "Steer " + wholeNumber(degrees) + "\u00B0";
}

KeyPressResult VantorRootView::handleKeyPress(const KeyPress& press) {
    using zentrel::ZentrelShortcutAction;
    // The router gets the characters, whether this is a repeat, and the time, and it alone decides
    // if they make an action. No key is named here, so key bindings are not changed in this
    // method.
    auto action = router_.handleKeyDown(press.characters, press.phase == KeyPressPhase::repeat, clock_());
    if (!action) return KeyPressResult::ignored;
    // There is no default case, so a compiler that checks enum switches can point out an action
    // that has no case here.
    switch (*action) {
        case ZentrelShortcutAction::togglePrimaryPhysics:
            store_.toggleLiftgate();
            break;
        case ZentrelShortcutAction::switchPreset1:
            store_.toggleCarDoor();
            break;
        case ZentrelShortcutAction::switchPreset2:
            store_.toggleGarageDoor();
            break;
        case ZentrelShortcutAction::switchPreset3:
            store_.toggleEVCharger();
            break;
        // Consumed without effect in this application.
        case ZentrelShortcutAction::resetCameraOrbit:
        case ZentrelShortcutAction::exportViralReel:
        case ZentrelShortcutAction::triggerVoiceDirector:
        case ZentrelShortcutAction::toggleTurntable360:
        case ZentrelShortcutAction::switchPreset4:
            break;
    }
    // Actions without effect end here too, so their keys count as consumed just like those that
    // changed the store.
    return KeyPressResult::handled;
}

View VantorRootView::body() {
    // The spacer between the badge row and the dock takes up the spare height, which holds the
    // first two rows at the top and the dock at the bottom.
    View controls =
        vstack(
            {topBar(),
             hstack({clearanceBadge(), spacer(), pill_.body()}, -1, VerticalAlignment::top).tag("badgeRow"),
             spacer(), bottomDock()},
            10)
            .padding({.top = 10, .leading = 14, .bottom = 10, .trailing = 14})
            .tag("controls");
    // Order is layering: the scene comes first and the controls lie over it.
    View screen = zstack({hosted("VantorSceneView").tag("scene"), std::move(controls)});
    // The modifiers act on what present() returns, so the dark scheme and the key handler cover
    // the sheets as well as the screen beneath them.
    return sheets_.present(std::move(screen), pill_.sheets(), animationClock())
        .preferredColorScheme(ColorScheme::dark)
        .onKeyPress({KeyPressPhase::down, KeyPressPhase::repeat},
                    [this](const KeyPress& press) { return handleKeyPress(press); })
        .tag("root");
}

View VantorRootView::topBar() {
    // Read once, so that the caption, text colour and capsule fill agree within one build.
    const bool coop = store_.coopActive();
    View titles = vstack({text("Vantor 3D")
                              .font(Font::system(19, FontWeight::bold, FontDesign::rounded))
                              .foregroundColor(Color::white())
                              .tag("title"),
                          text(store_.statusBanner())
                              .font(Font::system(TextStyle::caption2).weighted(FontWeight::semibold))
                              .foregroundColor(Color::mint())
                              .lineLimit(1)
                              .tag("banner")},
                         2, HorizontalAlignment::leading);
    View coopButton =
        button(
            [this] { store_.toggleCoop(); },
            label(coop ? "2P Co-Design" : "2P Co-Op", "person.2.fill")
                .font(Font::system(TextStyle::caption).bold())
                .padding(EdgeInsets::symmetric(10, 6))
                .foregroundColor(coop ? Color::black() : Color::white())
                .background(
                    capsule().fill(coop ? Color::mint() : Color::white().opacity(0.14f)).tag("coopCapsule"))
                .tag("coopLabel"))
            .tag("coopButton");
    return hstack({std::move(titles), spacer(), std::move(coopButton)}, 10)
        .padding(EdgeInsets::symmetric(14, 10))
        .background(roundedRectangle(16).fill(Material::ultraThin))
        .overlay(roundedRectangle(16).stroke(Color::white().opacity(0.15f), 0.8f))
        .tag("topBar");
}

View VantorRootView::clearanceBadge() {
    const Font small = Font::system(9, FontWeight::bold);
    const Font value = Font::system(TextStyle::caption).bold().monospacedDigit();
    // The same reading gives the text and its colour. The limit is exclusive: 17 inches shows red,
    // 18 shows mint. It is a literal of this badge, separate from the store's isClearanceSafe(),
    // which colours the door zone in the scene.
    const int clearance = store_.sideDoorClearanceInches();
    View side = vstack({text("SIDE DOOR").font(small).foregroundColor(Color::white().opacity(0.7f)),
                        text(std::to_string(clearance) + "\" CLEAR")
                            .font(value)
                            .foregroundColor(clearance < 18 ? Color::red() : Color::mint())
                            .tag("badge.clearance")},
                       2, HorizontalAlignment::leading);
    View lift = vstack({text("LIFTGATE").font(small).foregroundColor(Color::white().opacity(0.7f)),
                        text(std::to_string(store_.liftgateHeadroomInches()) + "\" MARGIN")
                            .font(value)
                            .foregroundColor(Color::cyan())
                            .tag("badge.headroom")},
                       2, HorizontalAlignment::leading);
    // Sets the height alone; the other frame fields keep their defaults.
    Frame dividerFrame;
    dividerFrame.height = 22;
    return hstack({std::move(side),
                   divider().frame(dividerFrame).background(rectangle().fill(Color::white().opacity(0.25f))),
                   std::move(lift)},
                  12)
        .padding(EdgeInsets::symmetric(12, 8))
        .background(capsule().fill(Material::ultraThin))
        .overlay(capsule().stroke(Color::white().opacity(0.16f), 0.8f))
        .tag("badge");
}

// `active` only picks the colours. The pill keeps no state of its own, so it lights up when a
// later build passes a new value, not when it is pressed.
View VantorRootView::dockPill(const std::string& title, const std::string& icon, bool active,
                              std::function<void()> action) {
    View labelStack =
        vstack({symbol(icon).font(Font::system(14, FontWeight::bold)),
                text(title).font(Font::system(10, FontWeight::semibold)).lineLimit(1)},
               3)
            .frame(maxWidthFrame())
            .padding({.top = 7, .bottom = 7})
            .foregroundColor(active ? Color::black() : Color::white())
            .background(roundedRectangle(12).fill(active ? Color::mint() : Color::white().opacity(0.12f)));
    // The title doubles as the identifying tag, "Liftgate" giving "dock.Liftgate". Rewording a
    // title therefore changes its tag, and pills in one dock need different titles.
    return button(std::move(action), std::move(labelStack)).tag("dock." + title);
}

View VantorRootView::bottomDock() {
    // Each pill pairs a store flag with the toggle meant to change it; the four label frames are
    // equally flexible, so they can share the row.
    View buttons = hstack({dockPill("Driver Door", "car.side.front.open", store_.carDoorOpen(),
                                    [this] { store_.toggleCarDoor(); }),
                           dockPill("Liftgate", "car.side.rear.open", store_.liftgateOpen(),
                                    [this] { store_.toggleLiftgate(); }),
                           dockPill("Overhead", "door.garage.open", store_.garageDoorOpen(),
                                    [this] { store_.toggleGarageDoor(); }),
                           dockPill("EV 48A", "bolt.car.fill", store_.evChargerPlugged(),
                                    [this] { store_.toggleEVCharger(); })},
                          8);
    // Each slider works through a getter and a setter on the store, while the label next to it is
    // plain text fixed at build time. Dragging the width slider calls setBayWidthFt(), and its
    // label follows at the next build. The ranges, 14 to 28 and -30 to 30 in steps of 1, bound
    // what the sliders offer, not what the store may hold.
    View sliders =
        hstack(
            {text(bayWidthLabel(store_.bayWidthFt()))
                 .font(kSliderLabelFont)
                 .foregroundColor(Color::white().opacity(0.85f))
                 .tag("bayWidthLabel"),
             slider({[this] { return store_.bayWidthFt(); }, [this](double v) { store_.setBayWidthFt(v); }},
                    14, 28, 1)
                 .tint(Color::mint())
                 .tag("bayWidthSlider"),
             text(steerLabel(store_.pullInSteerDeg()))
                 .font(kSliderLabelFont)
                 .foregroundColor(Color::cyan())
                 .tag("steerLabel"),
             slider({[this] { return store_.pullInSteerDeg(); },
                     [this](double v) { store_.setPullInSteerDeg(v); }},
                    -30, 30, 1)
                 .tint(Color::cyan())
                 .tag("steerSlider")},
            10)
            .padding({.leading = 4, .trailing = 4});
    return vstack({std::move(buttons), std::move(sliders)}, 8)
        .padding(12)
        .background(roundedRectangle(20).fill(Material::ultraThin))
        .overlay(roundedRectangle(20).stroke(Color::white().opacity(0.16f), 0.8f))
        .tag("dock");
}

}  // namespace vantor
