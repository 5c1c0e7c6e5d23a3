/*
 * Shows the day's contracts, the seasonal drops and the links to other applications in one sheet.
 * The constructor fixes the contracts and starts a catalog refresh; body then builds the view from
 * whatever the contracts and the catalog hold at that moment. Ticking a contract goes through
 * toggleContract, which changes only this sheet's own copy.
 */
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelEcosystemHubSheet.h"

#include <utility>

#include "Platform/UI/Presentation.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelEcosystemPortals.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/ZentrelSoundFab3Foley.h"
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelDailyChallengeSeed.h"

namespace zentrel {

using namespace platform::ui;

// The catalog is kept by reference and must outlive the sheet.
ZentrelEcosystemHubSheet::ZentrelEcosystemHubSheet(ZentrelAppID currentApp, Color accent,
                                                   ZentrelLiveOpsCatalog& catalog, std::string endpoint,
                                                   Clock now)
    : currentApp_(currentApp), accent_(accent), catalog_(catalog), now_(std::move(now)) {
    // An empty clock falls back to the system clock, so now_ can be called without a check from
    // here on.
    if (!now_) now_ = [] { return std::chrono::system_clock::now(); };
    contracts_ = ZentrelDailyContractEngine::contractsForToday(currentApp_, now_());
    // The refresh may finish after the sheet has closed. The callback holds the flag weakly and
    // captures no `this`, so it then finds nothing to lock and does nothing.
    std::weak_ptr<bool> finished = refreshFinished_;
    catalog_.refreshFromCloudflare(endpoint, [finished] {
        if (auto f = finished.lock()) *f = true;
    });
}

// An index past the end is ignored without a sound. Clearing a tick plays the same cue as setting
// one.
void ZentrelEcosystemHubSheet::toggleContract(std::size_t index) {
    if (index >= contracts_.size()) return;
    contracts_[index].completed = !contracts_[index].completed;
    ZentrelSoundFab3Foley::shared().play(SoundFab3FoleyCue::uiGlassConfirm,
                                         ZentrelHapticSignature::successChime);
}

// Works from current state on each call, so new ticks and a refreshed catalog appear only when the
// view is built again. `dismiss` is run by the Done button.
View ZentrelEcosystemHubSheet::body(std::function<void()> dismiss) {
    std::vector<View> contractRows;
    for (std::size_t i = 0; i < contracts_.size(); ++i) {
        const auto& c = contracts_[i];
        View row = hstack({symbol(c.completed ? "checkmark.circle.fill" : "circle")
                               .foregroundColor(c.completed ? Color::mint() : Color::secondary())
                               .tag("contract.symbol"),
                           text(c.title)
                               .font(Font::system(TextStyle::subheadline))
                               .foregroundColor(Color::white())
                               .lineLimit(1),
                           spacer(),
                           text("+" + std::to_string(c.rewardPoints) + " XP")
                               .font(Font::system(TextStyle::caption).bold().monospacedDigit())
                               .foregroundColor(accent_)})
                       .frame(Frame{.maxWidth = kInfinity});
        // The action captures the index, not the reference `c`, which ends with this loop pass. It
        // also captures `this`, so the view must not be used after the sheet is gone. The tag
        // stays unique because the contract id ends in its position.
        contractRows.push_back(
            std::move(button([this, i] { toggleContract(i); }, std::move(row))).tag("contract." + c.id));
    }
    std::vector<View> dropRows;
    // With no drops in the catalog the section below keeps its heading and has no rows.
    for (const auto& d : catalog_.drops()) {
        dropRows.push_back(
            vstack({hstack({text(d.title).font(
                                Font::system(TextStyle::subheadline).weighted(FontWeight::semibold)),
                            spacer(),
                            text(d.badge)
                                .font(Font::system(9, FontWeight::bold))
                                .padding(EdgeInsets::symmetric(6, 2))
                                .background(capsule().fill(accent_.opacity(0.2f)))}),
                    text(d.subtitle)
                        .font(Font::system(TextStyle::caption))
                        .foregroundColor(Color::secondary())
                        .lineLimit(2)},
                   4, HorizontalAlignment::leading)
                .tag("drop." + d.id));
    }
    std::vector<View> portalRows;
    for (const auto& p : ZentrelEcosystemPortals::allDestinations()) {
        // The row is gathered in a vector, not written as one list, because its last element is
        // optional.
        std::vector<View> row;
        row.push_back(symbol(p.icon)
                          .font(Font::system(TextStyle::title3))
                          .foregroundColor(accent_)
                          .frame(Frame{.width = 30}));
        row.push_back(vstack({text(p.title).font(Font::system(TextStyle::subheadline).bold()),
                              text(p.doorwayPitch)
                                  .font(Font::system(TextStyle::caption))
                                  .foregroundColor(Color::secondary())
                                  .lineLimit(2)},
                             2, HorizontalAlignment::leading));
        row.push_back(spacer());
        View open =
            link(text("Open").font(Font::system(TextStyle::caption).bold()).foregroundColor(Color::cyan()),
                 p.webPreviewURL);
        // When link() gives an empty view for the address, the portal still shows its icon, title
        // and pitch, just without "Open".
        if (open.kind() != ViewKind::empty) row.push_back(std::move(open).tag("portal.open." + p.id));
        portalRows.push_back(hstack(std::move(row), 12).tag("portal." + p.id));
    }
    // The day is read from the clock again here, whereas the contracts were chosen in the
    // constructor.
    const std::string seed = ZentrelDailyChallengeSeed::todaySeedID(now_());
    // scroll_ is a member, so the form gets the same scroll state however often body is called.
    return navigationStack(
        "Zentrel Ecosystem", {{"Done", ToolbarPlacement::cancellationAction, std::move(dismiss)}},
        groupedForm(
            {formSection("Daily Studio Contracts \u00B7 " + seed, std::move(contractRows)),
             formSection("Seasonal LiveOps Drops \u00B7 " + catalog_.seasonTitle(), std::move(dropRows)),
             formSection("Walk-In Ecosystem Portals", std::move(portalRows))},
            scroll_));
}

}  // namespace zentrel
