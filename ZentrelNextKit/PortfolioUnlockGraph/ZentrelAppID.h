#pragma once
// The fixed registry of the studio's 24 sister applications. A case converts to and from its raw
// value, the application's bundle identifier, which is how an identity is stored and sent.
// Plain values: any thread.

#include "Platform/Json/JsonValue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zentrel {

class ZentrelAppID {
  public:
    enum Case : std::uint8_t {
        wallPlanner,
        rooflineLights,
        giftShelf,
        layerQuote,
        watchLab,
        airfoilBench,
        gravityLab,
        towerDefense,
        dominoTrain,
        golfLab,
        closetLedger,
        surfRescue,
        streamClipper,
        voiceHost,
        musicStage,
        reefPlanner,
        vanSolar,
        smokerCoach,
        roomAcoustics,
        wifiTwin,
        jobsitePlanner,
        workshopBay,
        circuitLab,
        roastPlanner,
    };
    static constexpr std::size_t caseCount = 24;

    constexpr ZentrelAppID(Case c) : case_(c) {}
    constexpr operator Case() const { return case_; }

    // Every case in registry order.
    static const std::array<ZentrelAppID, caseCount>& allCases();
    // Exact, case-sensitive match with a raw value; none for anything else.
    [[nodiscard]] static std::optional<ZentrelAppID> fromRawValue(std::string_view rawValue);

    // Exact, case-sensitive match with a case's name in code ("workshopBay"); none otherwise.
    static std::optional<ZentrelAppID> fromCaseName(std::string_view caseName);

    std::string_view rawValue() const;
    // The case's name in code, "workshopBay": never stored or sent, only shown and typed.
    std::string_view caseName() const;
    std::string_view id() const { return rawValue(); }
    std::string_view displayName() const;
    // Ten decimal digits.
    std::string_view appleAppID() const;
    // "https://apps.apple.com/app/id" followed by appleAppID().
    std::string appStoreURL() const;
    std::string_view iconSymbol() const;
    std::string_view shortTagline() const;

    // JSON form: the raw value as a string; decoding anything else gives none.
    platform::JsonValue toJson() const;
    [[nodiscard]] static std::optional<ZentrelAppID> fromJson(const platform::JsonValue& value);

  private:
    Case case_;
};

// The host of the store's product pages.
inline constexpr std::string_view kZentrelAppStorePrefix = "https://apps.apple.com";

}  // namespace zentrel

template <>
struct std::hash<zentrel::ZentrelAppID> {
    std::size_t operator()(zentrel::ZentrelAppID app) const noexcept {
        return std::hash<std::string_view>{}(app.rawValue());
    }
};
