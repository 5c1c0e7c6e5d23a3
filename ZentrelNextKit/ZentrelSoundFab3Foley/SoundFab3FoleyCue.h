#pragma once
// The kit's sound effects. Declaration order is each cue's ordinal, which seeds its noise.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Platform/Core/RawValues.h"

namespace zentrel {

enum class SoundFab3FoleyCue : std::uint8_t {
    softCloseLatch,
    hydraulicDoor,
    timberStep,
    rainRoof,
    steelHawserCreak,
    watchEscapement,
    subBassThump,
    uiGlassConfirm,
};

// The raw value is also the cue's id.
inline constexpr platform::RawValues<SoundFab3FoleyCue, 8> kSoundFab3FoleyCueRawValues{{{
    {SoundFab3FoleyCue::softCloseLatch, "softCloseLatch"},
    {SoundFab3FoleyCue::hydraulicDoor, "hydraulicDoor"},
    {SoundFab3FoleyCue::timberStep, "timberStep"},
    {SoundFab3FoleyCue::rainRoof, "rainRoof"},
    {SoundFab3FoleyCue::steelHawserCreak, "steelHawserCreak"},
    {SoundFab3FoleyCue::watchEscapement, "watchEscapement"},
    {SoundFab3FoleyCue::subBassThump, "subBassThump"},
    {SoundFab3FoleyCue::uiGlassConfirm, "uiGlassConfirm"},
}}};
static_assert(kSoundFab3FoleyCueRawValues.listsEveryCaseInOrder());

inline constexpr std::array<SoundFab3FoleyCue, 8> kAllSoundFab3FoleyCues = kSoundFab3FoleyCueRawValues.all();

constexpr std::uint32_t ordinal(SoundFab3FoleyCue cue) {
    return static_cast<std::uint32_t>(cue);
}

constexpr std::string_view rawValue(SoundFab3FoleyCue cue) {
    return kSoundFab3FoleyCueRawValues.rawValue(cue);
}

[[nodiscard]] constexpr std::optional<SoundFab3FoleyCue> soundFab3FoleyCueFromRawValue(std::string_view raw) {
    return kSoundFab3FoleyCueRawValues.fromRawValue(raw);
}

// The longer cues are the doors, the rain and the thump.
[[nodiscard]] constexpr bool isLongCue(SoundFab3FoleyCue cue) {
    return cue == SoundFab3FoleyCue::hydraulicDoor || cue == SoundFab3FoleyCue::rainRoof ||
           cue == SoundFab3FoleyCue::subBassThump;
}

// Seconds, as the 32-bit value the synthesis divides by.
constexpr float durationSec(SoundFab3FoleyCue cue) {
    return isLongCue(cue) ? 0.36f : 0.22f;
}

// Frames per channel: duration × 44100, truncated.
constexpr std::uint32_t frameCount(SoundFab3FoleyCue cue) {
    return isLongCue(cue) ? 15876 : 9702;
}

}  // namespace zentrel
