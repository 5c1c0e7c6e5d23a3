#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelMacInputRouter.h"

#include <array>
#include <utility>

namespace zentrel {

namespace {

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

constexpr std::array<std::string_view, 9> kRawValues = {
    "togglePrimaryPhysics", "resetCameraOrbit",   "exportViralReel",
    "triggerVoiceDirector", "toggleTurntable360", "switchPreset1",
    "switchPreset2",        "switchPreset3",      "switchPreset4",
};

}  // namespace

std::string_view rawValue(ZentrelShortcutAction action) {
    return kRawValues[static_cast<std::size_t>(action)];
}

std::optional<ZentrelShortcutAction> shortcutActionFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < kRawValues.size(); ++i) {
        if (kRawValues[i] == raw) return kAllShortcutActions[i];
    }
    return std::nullopt;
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
            if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
            ++i;
        }
    }
    return out;
}

std::optional<ZentrelShortcutAction> ZentrelMacInputRouter::handleKeyDown(std::string_view key, bool isRepeat,
                                                                          double now) {
    std::string k = lowercased(key);
    if (isRepeat) return std::nullopt;
    // A press exactly `debounceSeconds_` later must pass even when the subtraction rounds below
    // it (1.14 - 1.0 is 0.13999999999999990), so allow a nanosecond of slack.
    if (auto it = lastTriggerTime_.find(k);
        it != lastTriggerTime_.end() && now - it->second < debounceSeconds_ - kTimeSlackSeconds) {
        return std::nullopt;
    }
    activeKeys_.insert(k);
    lastTriggerTime_[k] = now;
    for (const auto& [chars, action] : kKeyTable) {
        if (chars == k) return action;
    }
    return std::nullopt;
}

void ZentrelMacInputRouter::handleKeyUp(std::string_view key) {
    activeKeys_.erase(lowercased(key));
}

void ZentrelMacInputRouter::flushOnFocusLoss() {
    activeKeys_.clear();
}

}  // namespace zentrel
