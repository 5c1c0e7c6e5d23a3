/*
 * Maps each application identity to its fixed texts and back. A case doubles as an index into two
 * parallel constant tables, one of store and display data and one of code names, so the accessors
 * are plain array reads while the lookups from text scan a table from the start. The JSON form
 * goes through the same raw-value lookup. Adding or moving a case therefore means changing the
 * enum, caseCount and both tables together, in the same order.
 */
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelAppID.h"

#include <utility>

namespace zentrel {
namespace {

// One application's constant texts. The views point at string literals, so whatever the accessors
// return stays valid for the life of the program. The raw value has to be written out because it
// follows no single pattern: prefixes, suffixes and letter case differ between rows, so it can't
// be derived from the case name.
struct AppRow {
    std::string_view rawValue;
    std::string_view displayName;
    std::string_view appleAppID;
    std::string_view iconSymbol;
    std::string_view shortTagline;
};

// In case order: the row of case i is kRows[i].
constexpr AppRow kRows[ZentrelAppID::caseCount] = {
    {"com.zentrel.wallplanner", "WallPlanner 3D", "6502114301", "house.and.flag.fill",
     "Open up walls and see the studs behind them"},  // wallPlanner
    {"com.zentrel.rooflinelights", "Roofline Lights 3D", "6477318520", "sparkles",
     "Design holiday light shows on your own roofline"},  // rooflineLights
    {"com.zentrel.giftshelf.app", "GiftShelf 3D", "6479902114", "gift.fill",
     "Wrap, stack and budget gifts under a 3D tree"},  // giftShelf
    {"com.zentrel.layerquote", "LayerQuote 3D", "6468850247", "cube.transparent.fill",
     "Quote 3D prints with live overhang heatmaps"},  // layerQuote
    {"com.zentrel.WatchLab3D", "WatchLab 3D", "6504417093", "clock.badge.checkmark.fill",
     "Explode and regulate mechanical watch calibres"},  // watchLab
    {"com.zentrel.airfoilbench", "Airfoil Bench 3D", "6471236685", "wind",
     "Test wings and flaps in a virtual wind tunnel"},  // airfoilBench
    {"com.zentrel.gravitylab", "GravityLab 3D", "6459028831", "globe.americas.fill",
     "Build star systems and slingshot through them"},  // gravityLab
    {"com.zentrelgames.towerdefense", "Tower Defense 3D", "6483311702", "shield.lefthalf.filled",
     "Hold the arena with towers you build and upgrade"},  // towerDefense
    {"com.zentrel.dominotrain", "Domino Train 3D", "6496670148", "tram.fill",
     "Chain domino tiles in the daily train blitz"},  // dominoTrain
    {"com.zentrel.golflab", "GolfLab 3D", "6462508839", "figure.golf",
     "Read wind, carry and greens before every shot"},  // golfLab
    {"com.zentrel.closetledger", "Closet Ledger 3D", "6489741256", "shippingbox.fill",
     "Find every storage bin and insure what is inside"},  // closetLedger
    {"com.zentrel.surfrescue", "Surf Rescue 3D", "6474093317", "water.waves",
     "Steer rescue craft through storm surf and swell"},  // surfRescue
    {"com.zentrel.stream-clipper", "Stream Clipper", "6501826640", "film.stack.fill",
     "Cut vertical highlight reels from your streams"},  // streamClipper
    {"com.zentrel.voicehost", "VoiceHost Studio", "6466612987", "waveform.circle.fill",
     "Host hands-free voice rooms with live captions"},  // voiceHost
    {"com.zentrel.musicstage", "Music Stage 3D", "6492257134", "music.quarternote.3",
     "Rig lights, subs and moods for your next show"},  // musicStage
    {"com.zentrel.reefplanner", "Reef Planner 3D", "6486019923", "fish.fill",
     "Aquascape a reef tank and plan its livestock"},  // reefPlanner
    {"com.zentrel.vansolar", "VanSolar 3D", "6470348851", "sun.max.fill",
     "Size solar, batteries and water for a van build"},  // vanSolar
    {"com.zentrel.smokercoach", "Smoker Coach", "6497785016", "flame.fill",
     "Hold thin blue smoke and time every brisket"},  // smokerCoach
    {"com.zentrel.roomacoustics", "Room Acoustics 3D", "6460943378", "hifispeaker.2.fill",
     "Place speakers and panels for a cleaner sound"},  // roomAcoustics
    {"com.zentrel.wifitwin", "WiFi Twin 3D", "6503389412", "wifi.router.fill",
     "Map Wi-Fi coverage in a 3D twin of your home"},  // wifiTwin
    {"com.zentrel.jobsiteplanner", "Jobsite Planner 3D", "6481152769", "map.fill",
     "Lay out cranes, fences and deliveries on site"},  // jobsitePlanner
    {"com.zentrel.workshopbay3d", "WorkshopBay 3D", "6478203561", "wrench.and.screwdriver.fill",
     "Plan an EV garage bay with live door clearances"},  // workshopBay
    {"io.zentrel.circuitlab", "CircuitLab 3D", "6465530296", "bolt.fill",
     "Wire breadboard circuits and watch current flow"},  // circuitLab
    {"com.zentrel.roastplanner", "Roast Planner 3D", "6499126870", "oven.fill",
     "Plan holiday roasts so every dish lands on time"},  // roastPlanner
};

// The names of the cases as written in code, in case order: what a person types on a command line.
constexpr std::string_view kCaseNames[ZentrelAppID::caseCount] = {
    "wallPlanner",   "rooflineLights", "giftShelf",      "layerQuote",  "watchLab",     "airfoilBench",
    "gravityLab",    "towerDefense",   "dominoTrain",    "golfLab",     "closetLedger", "surfRescue",
    "streamClipper", "voiceHost",      "musicStage",     "reefPlanner", "vanSolar",     "smokerCoach",
    "roomAcoustics", "wifiTwin",       "jobsitePlanner", "workshopBay", "circuitLab",   "roastPlanner",
};

// The enumerators count up from 0 without gaps, so workshopBay, the 22nd case, reads kRows[21].
// There is no bounds check: the value must be a real enumerator. The tables are sized by
// caseCount, so a surplus row fails to compile, but a missing one compiles and leaves empty texts
// at the end.
constexpr const AppRow& row(ZentrelAppID app) {
    return kRows[static_cast<ZentrelAppID::Case>(app)];
}

}  // namespace

const std::array<ZentrelAppID, ZentrelAppID::caseCount>& ZentrelAppID::allCases() {
    // ZentrelAppID has no default constructor, so the array can't be created first and filled in a
    // loop. Expanding the indices 0 to 23 builds all elements in one initialiser at compile time,
    // and the static storage lets the caller keep the returned reference.
    static constexpr auto cases = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<ZentrelAppID, caseCount>{ZentrelAppID(static_cast<Case>(I))...};
    }
    (std::make_index_sequence<caseCount>());
    return cases;
}

// A linear scan over 24 rows. Raw values must stay unique, because the first equal row wins and a
// later duplicate could never be reached.
std::optional<ZentrelAppID> ZentrelAppID::fromRawValue(std::string_view rawValue) {
    for (std::size_t i = 0; i < caseCount; ++i) {
        if (kRows[i].rawValue == rawValue) return ZentrelAppID(static_cast<Case>(i));
    }
    return std::nullopt;
}

// Searches the code names, not the raw values: "golfLab" is found here, while
// "com.zentrel.golflab" is found only by fromRawValue.
std::optional<ZentrelAppID> ZentrelAppID::fromCaseName(std::string_view caseName) {
    for (std::size_t i = 0; i < caseCount; ++i) {
        if (kCaseNames[i] == caseName) return ZentrelAppID(static_cast<Case>(i));
    }
    return std::nullopt;
}

std::string_view ZentrelAppID::caseName() const {
    return kCaseNames[static_cast<Case>(*this)];
}

std::string_view ZentrelAppID::rawValue() const {
    return row(*this).rawValue;
}
std::string_view ZentrelAppID::displayName() const {
    return row(*this).displayName;
}
std::string_view ZentrelAppID::appleAppID() const {
    return row(*this).appleAppID;
}
std::string_view ZentrelAppID::iconSymbol() const {
    return row(*this).iconSymbol;
}
std::string_view ZentrelAppID::shortTagline() const {
    return row(*this).shortTagline;
}

// The prefix ends without a slash, so the path literal has to begin with one.
std::string ZentrelAppID::appStoreURL() const {
    std::string url(kZentrelAppStorePrefix);
    url += "/app/id";
    url += appleAppID();
    return url;
}

platform::JsonValue ZentrelAppID::toJson() const {
    return platform::JsonValue(rawValue());
}

// A value that isn't a string and a string that matches no registered application both give none,
// so a caller can't tell the two apart.
std::optional<ZentrelAppID> ZentrelAppID::fromJson(const platform::JsonValue& value) {
    const std::string* text = value.asString();
    return text ? fromRawValue(*text) : std::nullopt;
}

}  // namespace zentrel
