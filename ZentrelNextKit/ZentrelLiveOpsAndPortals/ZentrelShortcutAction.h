#pragma once
// The kit's named keyboard shortcuts. Each studio application decides what they do; the raw value
// of a case is its name.

#include <array>
#include <optional>
#include <string_view>

namespace zentrel {

enum class ZentrelShortcutAction {
    togglePrimaryPhysics,
    resetCameraOrbit,
    exportViralReel,
    triggerVoiceDirector,
    toggleTurntable360,
    switchPreset1,
    switchPreset2,
    switchPreset3,
    switchPreset4,
};

inline constexpr std::array<ZentrelShortcutAction, 9> kAllShortcutActions = {
    ZentrelShortcutAction::togglePrimaryPhysics, ZentrelShortcutAction::resetCameraOrbit,
    ZentrelShortcutAction::exportViralReel,      ZentrelShortcutAction::triggerVoiceDirector,
    ZentrelShortcutAction::toggleTurntable360,   ZentrelShortcutAction::switchPreset1,
    ZentrelShortcutAction::switchPreset2,        ZentrelShortcutAction::switchPreset3,
    ZentrelShortcutAction::switchPreset4,
};

std::string_view rawValue(ZentrelShortcutAction action);
// Matches the case names exactly (case-sensitive); anything else is no action.
[[nodiscard]] std::optional<ZentrelShortcutAction> shortcutActionFromRawValue(std::string_view raw);

}  // namespace zentrel
