/*
 * Ties four rooms to their text names and, through two arrays indexed by the enumerator's number,
 * to the filter and reverb settings that the foley engine applies when its graph is built or the
 * space changes.
 */
#pragma once
// The room a cue is heard in: the equaliser's low-pass cut-off and the reverb's wet share.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Platform/Core/RawValues.h"

namespace zentrel {

enum class SoundFabAcousticSpace : std::uint8_t {
    outdoorOpen,
    studioIndoor,
    muffledInterior,
    concertArena,
};

inline constexpr platform::RawValues<SoundFabAcousticSpace, 4> kSoundFabAcousticSpaceRawValues{{{
    {SoundFabAcousticSpace::outdoorOpen, "outdoorOpen"},
    {SoundFabAcousticSpace::studioIndoor, "studioIndoor"},
    {SoundFabAcousticSpace::muffledInterior, "muffledInterior"},
    {SoundFabAcousticSpace::concertArena, "concertArena"},
}}};
static_assert(kSoundFabAcousticSpaceRawValues.listsEveryCaseInOrder());

inline constexpr std::array<SoundFabAcousticSpace, 4> kAllSoundFabAcousticSpaces =
    kSoundFabAcousticSpaceRawValues.all();

constexpr std::string_view rawValue(SoundFabAcousticSpace space) {
    return kSoundFabAcousticSpaceRawValues.rawValue(space);
}

[[nodiscard]] constexpr std::optional<SoundFabAcousticSpace> soundFabAcousticSpaceFromRawValue(
    std::string_view raw) {
    return kSoundFabAcousticSpaceRawValues.fromRawValue(raw);
}

// The enumerator's value is the array position, so muffledInterior (2) reads 800 Hz. Reordering
// the enum without this array would still compile here and swap the rooms' cut-offs.
constexpr float lowPassHz(SoundFabAcousticSpace space) {
    constexpr std::array<float, 4> hz = {15575.0f, 6800.0f, 800.0f, 12000.0f};
    return hz[static_cast<std::size_t>(space)];
}

// Indexed like lowPassHz, so both arrays must follow the enum's order. The result is a percentage:
// concertArena (3) gives 48, not 0.48.
constexpr float reverbWetDryPercent(SoundFabAcousticSpace space) {
    constexpr std::array<float, 4> percent = {8.0f, 24.0f, 34.0f, 48.0f};
    return percent[static_cast<std::size_t>(space)];
}

}  // namespace zentrel
