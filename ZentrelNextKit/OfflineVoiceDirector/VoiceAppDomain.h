#pragma once
// The voice domains: one per studio application that takes spoken-style commands, each with its
// own keyword table and quick-command phrases. A domain's raw value is its case name.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace zentrel {

class VoiceAppDomain {
  public:
    enum Case : std::uint8_t {
        wallPlanner,
        rooflineLights,
        giftShelf,
        airfoilBench,
        watchLab,
        gravityLab,
        layerQuote,
        dominoTrain,
        golfLab,
        smokerCoach,
        closetLedger,
        surfRescue,
        kitchenPlanner,
        salvageSub,
        vantor,
        vanBuild,
        homeCinema,
        cliffClimb,
        stageRig,
    };
    static constexpr std::size_t caseCount = 19;

    constexpr VoiceAppDomain(Case c) : case_(c) {}
    constexpr operator Case() const { return case_; }

    static const std::array<VoiceAppDomain, caseCount>& allCases();
    // Exact, case-sensitive match with a case name; none for anything else.
    [[nodiscard]] static std::optional<VoiceAppDomain> fromRawValue(std::string_view rawValue);

    std::string_view rawValue() const;
    // The three or four phrases the voice sheet offers as buttons, in display order.
    std::span<const std::string_view> quickCommands() const;

  private:
    Case case_;
};

}  // namespace zentrel

template <>
struct std::hash<zentrel::VoiceAppDomain> {
    std::size_t operator()(zentrel::VoiceAppDomain d) const noexcept {
        return std::hash<std::string_view>{}(d.rawValue());
    }
};
