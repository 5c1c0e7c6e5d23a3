/*
 * Turns one portfolio snapshot into the studio pass screen. The constructor records a visit
 * through the graph and keeps the snapshot that call returns; the graph is not asked again, so the
 * header count and the rows agree with each other. The body builds a row for each reward and each
 * discovery card in snapshot order, then places the header and both lists of rows in a form inside
 * a navigation stack.
 */
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelStudioPassSheet.h"

#include <cstdio>
#include <string>
#include <utility>

#include "Platform/UI/Presentation.h"

namespace zentrel {

using namespace platform::ui;

// The snapshot comes from the call that merges the visit, so a reward unlocked by this very
// opening already shows as unlocked. Nothing here refreshes it: a change arriving from the cloud
// while the sheet is open shows only in a sheet built later.
ZentrelStudioPassSheet::ZentrelStudioPassSheet(ZentrelAppID currentApp, ZentrelPortfolioGraph& graph)
    : currentApp_(currentApp), snapshot_(graph.recordVisitSavingInBackground(currentApp)) {}

View ZentrelStudioPassSheet::header() const {
    // Two 64-bit numbers take at most 20 characters each, so with " of " and the terminator 45
    // bytes suffice.
    char counts[64];
    // The casts match %lld exactly, whatever the width of size_t. With 5 of 12 rewards unlocked
    // the summary starts "5 of 12 cross-app".
    std::snprintf(counts, sizeof counts, "%lld of %lld", static_cast<long long>(snapshot_.unlockedCount),
                  static_cast<long long>(snapshot_.rewards.size()));
    return hstack(
               {symbol("sparkles.rectangle.stack.fill").font(Font::system(32)).foregroundColor(Color::cyan()),
                vstack({text("Zentrel Studio Pass").font(Font::system(TextStyle::headline)),
                        text(std::string(counts) +
                             " cross-app studio finishes unlocked via private iCloud Sync. Zero ads, zero "
                             "tracking.")
                            .font(Font::system(TextStyle::caption))
                            .foregroundColor(Color::secondary())
                            .tag("studioPass.summary")},
                       4, HorizontalAlignment::leading)},
               14)
        .padding({.top = 4, .bottom = 4})
        .tag("studioPass.header");
}

// One flag picks both the symbol and its colour, so the two cannot disagree; the texts are the
// same in either state. The row's tag ends in the reward's identifier, so identifiers must differ
// for rows to be told apart.
View ZentrelStudioPassSheet::rewardRow(const CrossAppReward& reward) const {
    const bool on = reward.isUnlocked;
    return hstack({symbol(on ? "checkmark.seal.fill" : "lock.circle")
                       .font(Font::system(TextStyle::title3))
                       .foregroundColor(on ? Color::mint() : Color::secondary())
                       .tag("reward.symbol"),
                   vstack({text(reward.rewardTitle)
                               .font(Font::system(TextStyle::subheadline).weighted(FontWeight::semibold)),
                           text(reward.requirementText)
                               .font(Font::system(TextStyle::caption))
                               .foregroundColor(Color::secondary())},
                          2, HorizontalAlignment::leading),
                   spacer(),
                   text(std::string(reward.targetApp.displayName()))
                       .font(Font::system(TextStyle::caption2).weighted(FontWeight::medium))
                       .padding(EdgeInsets::symmetric(8, 4))
                       .background(capsule().fill(Color::cyan().opacity(0.14f)))
                       .tag("reward.badge")},
                  12)
        .tag("reward." + reward.id);
}

// The fixed icon width makes the titles line up from row to row even though the symbols differ in
// width.
View ZentrelStudioPassSheet::discoveryRow(const CrossAppDiscoveryCard& card) const {
    View label =
        hstack({symbol(std::string(card.app.iconSymbol()))
                    .font(Font::system(TextStyle::title3))
                    .foregroundColor(Color::cyan())
                    .frame(Frame{.width = 28}),
                vstack({text(std::string(card.app.displayName()))
                            .font(Font::system(TextStyle::subheadline).weighted(FontWeight::semibold))
                            .foregroundColor(Color::white()),
                        text(card.perkSubtitle)
                            .font(Font::system(TextStyle::caption))
                            .foregroundColor(Color::secondary())
                            .lineLimit(2)},
                       2, HorizontalAlignment::leading),
                spacer(),
                symbol("arrow.up.right.square")
                    .font(Font::system(TextStyle::caption))
                    .foregroundColor(Color::secondary())},
               12);
    // The finished label is moved into the link, so the whole row is the link's content and not
    // just the arrow.
    return std::move(link(std::move(label), card.appStoreURL)).tag("card." + card.id);
}

// May be called again: the rows are rebuilt from the same snapshot, and the same scroll state
// object is handed over, so that state outlives a single view tree.
View ZentrelStudioPassSheet::body(std::function<void()> dismiss) {
    std::vector<View> rewards, cards;
    for (const auto& r : snapshot_.rewards) rewards.push_back(rewardRow(r));
    for (const auto& c : snapshot_.discoveryCards) cards.push_back(discoveryRow(c));
    return navigationStack(
        "Studio Pass", {{"Done", ToolbarPlacement::confirmationAction, std::move(dismiss)}},
        groupedForm({formSection(std::nullopt, {header()}),
                     formSection("Unlocked & Available Studio Finishes", std::move(rewards)),
                     formSection("Explore Sister 3D Studios", std::move(cards))},
                    scroll_));
}

}  // namespace zentrel
