/*
 * The sheet's inputs are turned into a share package and a room invitation once, in the
 * constructor, and body() then draws from those results. Buttons in the view call back into
 * shareCode() and loadImport(), which report to the graph and, for an import, set a status text
 * that the next body() shows as an extra section. Import text goes through the same codec that
 * made the code on display. The view's actions capture the sheet by pointer, so the sheet must
 * live as long as the views built from it.
 */
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelBlueprintShareSheet.h"

#include <utility>

#include "Platform/UI/Presentation.h"
#include "Platform/UI/ShareService.h"

namespace zentrel {

using namespace platform::ui;

namespace {

// An empty string counts as blank too. This knows ASCII white space only, while the codec trims
// Unicode spaces as well: a field holding just a no-break space enables the load button, and
// decode() then turns it down.
bool isBlank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// A full-width prominent button: its label in black on a cyan panel, dimmed while disabled.
View prominentButton(std::function<void()> action, View label, bool disabled = false) {
    return std::move(button(std::move(action),
                            std::move(label)
                                .font(Font::system(TextStyle::body).weighted(FontWeight::semibold))
                                .foregroundColor(Color::black())
                                .frame(Frame{.maxWidth = kInfinity})
                                .padding(EdgeInsets::symmetric(12, 7))
                                .background(roundedRectangle(8).fill(Color::cyan()))))
        .disabled(disabled);
}

}  // namespace

// The order of the member declarations matters here: package_ and invite_ are built from
// blueprint_, so it must be declared, and thus initialised, before them. They read the member
// because the parameter has already been moved from.
ZentrelBlueprintShareSheet::ZentrelBlueprintShareSheet(ZentrelAppID appID,
                                                       Zentrel3DBlueprint currentBlueprint,
                                                       ImportHandler onImport, ZentrelPortfolioGraph& graph)
    : appID_(appID),
      blueprint_(std::move(currentBlueprint)),
      onImport_(std::move(onImport)),
      graph_(graph),
      package_(ZentrelUGCShareCodec::encode(blueprint_)),
      invite_(ZentrelCloudflareRoomLink::makeInvite(appID.displayName().substr(0, 3), blueprint_)) {}

void ZentrelBlueprintShareSheet::shareCode() {
    (void)ShareService::shareText(package_.shareCode, blueprint_.title);
    // The result of the share call is dropped, so a share is recorded whatever that call reports.
    graph_.recordBlueprintShared(appID_);
}

// Tests for content, not for a valid code; validity is settled when loadImport() decodes the text.
bool ZentrelBlueprintShareSheet::canLoad() const {
    return !isBlank(importText_->text());
}

void ZentrelBlueprintShareSheet::loadImport(const std::function<void()>& dismiss) {
    auto blueprint = ZentrelUGCShareCodec::decode(importText_->text());
    // A failed import changes just the banner: nothing is recorded, the handler is not called, and
    // the sheet stays open with the text still in the field for another try.
    if (!blueprint) {
        statusBanner_ = invalidCodeMessage;
        return;
    }
    graph_.recordBlueprintShared(appID_);
    // The handler is optional. It runs before dismiss, so the scene is handed over while the sheet
    // still exists.
    if (onImport_) onImport_(*blueprint);
    statusBanner_ = "Loaded \"" + blueprint->title + "\"!";
    // Kept last because closing may destroy the sheet; no member may be touched after this call.
    if (dismiss) dismiss();
}

View ZentrelBlueprintShareSheet::body(std::function<void()> dismiss) {
    const Font caption = Font::system(TextStyle::caption);
    // The byte count shown is the payload before Base64, so the code itself is longer: 300 bytes
    // become 400 characters plus 14 for prefix, digest and dash.
    View share = vstack(
        {text(blueprint_.title).font(Font::system(TextStyle::headline)).tag("share.title"),
         text("Compact " + std::to_string(package_.compressedBytes) +
              "-byte share code \u2014 send by message or AirDrop so anyone can open your exact 3D setup.")
             .font(caption)
             .foregroundColor(Color::secondary())
             .tag("share.summary"),
         text(package_.shareCode)
             .font(Font::system(TextStyle::caption2).withDesign(FontDesign::monospaced))
             .lineLimit(3)
             .frame(Frame{.maxWidth = kInfinity,
                          .alignment = {HorizontalAlignment::leading, VerticalAlignment::center}})
             .padding(10)
             .background(roundedRectangle(10).fill(Color::secondary().opacity(0.12f)))
             .tag("share.code"),
         std::move(prominentButton([this] { shareCode(); }, label("Share Code", "square.and.arrow.up")))
             .tag("share.shareCode")},
        8, HorizontalAlignment::leading);

    View room =
        hstack({vstack({text(invite_.roomCode)
                            .font(Font::system(TextStyle::headline).withDesign(FontDesign::monospaced).bold())
                            .foregroundColor(Color::cyan())
                            .tag("share.roomCode"),
                        text("Share for 3-second Safari preview & cross-device sync")
                            .font(Font::system(TextStyle::caption2))
                            .foregroundColor(Color::secondary())},
                       4, HorizontalAlignment::leading),
                spacer(),
                std::move(shareLink(label("Invite", "globe")
                                        .font(Font::system(TextStyle::body).weighted(FontWeight::semibold))
                                        .foregroundColor(Color::cyan())
                                        .padding(EdgeInsets::symmetric(12, 6))
                                        .overlay(roundedRectangle(8).stroke(Color::cyan().opacity(0.6f), 1)),
                                    invite_.previewURL, "Room Link"))
                    .tag("share.invite")},
               10);

    // The load action takes its own copy of dismiss, which must happen before the original is
    // moved into the toolbar below. The disabled state is worked out from the text as it is now,
    // so it changes when body() runs again.
    View import = vstack({std::move(textField("Paste ZT3D-... share code", importText_)
                                        .font(caption.withDesign(FontDesign::monospaced))
                                        .tag("share.importField")),
                          std::move(prominentButton([this, dismiss] { loadImport(dismiss); },
                                                    text("Load 3D Scene"), !canLoad()))
                              .tag("share.load")},
                         8, HorizontalAlignment::leading);

    // Built step by step because the status section exists only after an import attempt.
    std::vector<View> sections;
    sections.push_back(formSection("Share This 3D Scene", {std::move(share)}));
    sections.push_back(formSection("Instant Cloudflare 3s Browser Room Link", {std::move(room)}));
    sections.push_back(formSection("Import a Friend's 3D Code", {std::move(import)}));
    if (statusBanner_) {
        sections.push_back(formSection(std::nullopt, {text(*statusBanner_)
                                                          .font(caption.weighted(FontWeight::semibold))
                                                          .foregroundColor(Color::cyan())
                                                          .tag("share.status")}));
    }
    return navigationStack("3D Blueprint Share",
                           {{"Done", ToolbarPlacement::confirmationAction, std::move(dismiss)}},
                           groupedForm(std::move(sections), scroll_));
}

}  // namespace zentrel
