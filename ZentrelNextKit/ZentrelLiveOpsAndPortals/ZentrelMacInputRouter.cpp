/*
 * Turns key presses into shortcut actions in three steps: fold the key to lower case, drop repeats
 * and presses that come too soon, then look the key up in a fixed table. Held keys and the times
 * of accepted presses are kept per folded key, so "R" and "r" share one state. The second table
 * maps actions to their names and plays no part in key handling.
 */
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelMacInputRouter.h"

#include <array>
#include <utility>

#include "Platform/Core/RawValues.h"

namespace zentrel {

namespace {

// Keys are compared whole and after folding, so entries must be lower case, and a press that
// produces "12" matches neither "1" nor "2".
constexpr std::array<std::pair<std::string_view, ZentrelShortcutAction>, 9> kKeyTable = {{
    {" ", ZentrelShortcutAction::togglePrimaryPhysics},
    {"r", ZentrelShortcutAction::resetCameraOrbit},
    {"v", ZentrelShortcutAction::exportViralReel},
    {"m", ZentrelShortcutAction::triggerVoiceDirector},
    {"t", ZentrelShortcutAction::toggleTurntable360},
    {"1", ZentrelShortcutAction::switchPreset1},
    {"2", ZentrelShortcutAction::switchPreset2},
    {"3", ZentrelShortcutAction::switchPreset3},
    {"4", ZentrelShortcutAction::switchPreset4},
}};

constexpr double kTimeSlackSeconds = 1e-9;

using Action = ZentrelShortcutAction;
constexpr platform::RawValues<Action, 9> kRawValues{{{
    {Action::togglePrimaryPhysics, "togglePrimaryPhysics"},
    {Action::resetCameraOrbit, "resetCameraOrbit"},
    {Action::exportViralReel, "exportViralReel"},
    {Action::triggerVoiceDirector, "triggerVoiceDirector"},
    {Action::toggleTurntable360, "toggleTurntable360"},
    {Action::switchPreset1, "switchPreset1"},
    {Action::switchPreset2, "switchPreset2"},
    {Action::switchPreset3, "switchPreset3"},
    {Action::switchPreset4, "switchPreset4"},
}}};
// The name table is tied to the enum and to kAllShortcutActions at compile time, so a row out of
// order stops the build. kKeyTable stands outside these checks.
static_assert(kRawValues.listsEveryCaseInOrder());
static_assert(kRawValues.all() == kAllShortcutActions);

}  // namespace

std::string_view rawValue(ZentrelShortcutAction action) {
    return kRawValues.rawValue(action);
}

std::optional<ZentrelShortcutAction> shortcutActionFromRawValue(std::string_view raw) {
    return kRawValues.fromRawValue(raw);
}

std::string ZentrelMacInputRouter::lowercased(std::string_view key) {
    std::string out(key);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + ('a' - 'A'));
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // U+00C0..U+00DE (except U+00D7, the multiplication sign) fold by +0x20 in the second byte.
            auto d = static_cast<unsigned char>(out[i + 1]);
            // For example, capital E acute is C3 89 and becomes C3 A9. The range stops at 9E
            // because 9F is the sharp s, already a small letter.
            if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
            // Steps over the second byte, which belongs to the pair just handled.
            ++i;
        }
    }
    return out;
}

std::optional<ZentrelShortcutAction> ZentrelMacInputRouter::handleKeyDown(std::string_view key, bool isRepeat,
                                                                          double now) {
    std::string k = lowercased(key);
    // Leaves before any state changes, so holding a key down does not extend its debounce window.
    if (isRepeat) return std::nullopt;
    // A press exactly `debounceSeconds_` later must pass even when the subtraction rounds below
    // it (1.14 - 1.0 is 0.13999999999999990), so allow a nanosecond of slack.
    if (auto it = lastTriggerTime_.find(k);
        it != lastTriggerTime_.end() && now - it->second < debounceSeconds_ - kTimeSlackSeconds) {
        // A rejected press does not move the stored time. With presses at 1.00, 1.10 and 1.15 the
        // second is dropped, but the third passes because it is 0.15 after the first.
        return std::nullopt;
    }
    // Recorded before the lookup, so unmapped keys also count as held and are debounced.
    activeKeys_.insert(k);
    lastTriggerTime_[k] = now;
    for (const auto& [chars, action] : kKeyTable) {
        if (chars == k) return action;
    }
    return std::nullopt;
}

void ZentrelMacInputRouter::handleKeyUp(std::string_view key) {
    // Folding here lets the release of "r" end a press that began as "R". Releasing a key that is
    // not held changes nothing.
    activeKeys_.erase(lowercased(key));
}

void ZentrelMacInputRouter::flushOnFocusLoss() {
    // Only the held keys are forgotten. The press times stay, so the debounce still applies across
    // a change of focus.
    activeKeys_.clear();
}

}  // namespace zentrel
