/*
 * Draws a capsule of five buttons and owns the sheets they open. A tap goes to open(), which
 * raises the sheet's flag and builds its content; the host then collects the presentations from
 * sheets(), which also destroys the content of sheets whose flag has been lowered. Imports and
 * voice commands come back from the sheets through this class, which plays a cue, forwards them to
 * the host and shows a toast. Flags, sheet pointers and toast are shared by all these paths
 * without a lock.
 */
#include "ZentrelNextKit/ZentrelNextToolbar/ZentrelNextControlPill.h"

#include <utility>

#include "Platform/Core/MainQueue.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/ZentrelSoundFab3Foley.h"

namespace zentrel {

using namespace platform::ui;

// The rows must stand in the order of the ZentrelPillSheet values, because open() uses the sheet's
// value as the index. A row out of place would play another button's cue. The same order is the
// one in which body() draws the buttons.
const std::array<ZentrelPillButton, 5>& zentrelPillButtons() {
    using C = SoundFab3FoleyCue;
    using H = ZentrelHapticSignature;
    static const std::array<ZentrelPillButton, 5> buttons{{
        {ZentrelPillSheet::voice, "mic.fill", "Hands-Free Offline Voice", C::uiGlassConfirm, H::softClick},
        {ZentrelPillSheet::viralReel, "film.stack.fill", "Export 9:16 Viral Reel", C::uiGlassConfirm,
         H::softClick},
        {ZentrelPillSheet::share, "square.and.arrow.up", "Share 3D Blueprint or Live Room", C::uiGlassConfirm,
         H::softClick},
        {ZentrelPillSheet::ecosystem, "door.left.hand.open", "Living Ecosystem Portals & Daily Contracts",
         C::softCloseLatch, H::softClick},
        {ZentrelPillSheet::studioPass, "sparkles.rectangle.stack", "Zentrel Studio Pass", C::uiGlassConfirm,
         H::softClick},
    }};
    return buttons;
}

// The voice director is made here and kept for the pill's lifetime, while the voice sheet that
// borrows it comes and goes. The graph is held by reference and must outlive the pill. The
// blueprint and voice callbacks may be empty; they are tested before each call.
ZentrelNextControlPill::ZentrelNextControlPill(ZentrelAppID appID, VoiceAppDomain domain, Color accent,
                                               MakeBlueprint makeBlueprint, ImportBlueprint onImportBlueprint,
                                               VoiceCommand onVoiceCommand,
                                               ZentrelViralReelSheet::CaptureSnapshot captureSnapshot,
                                               ZentrelPortfolioGraph& graph)
    : appID_(appID),
      domain_(domain),
      accent_(accent),
      makeBlueprint_(std::move(makeBlueprint)),
      onImportBlueprint_(std::move(onImportBlueprint)),
      onVoiceCommand_(std::move(onVoiceCommand)),
      captureSnapshot_(std::move(captureSnapshot)),
      graph_(graph),
      voiceDirector_(std::make_unique<ZentrelOfflineVoiceDirector>(appID, domain)) {}

// The action captures the sheet's value and this pill, so the view must not be used after the pill
// is gone. The accessibility label also forms the tag, so rewording a label changes the tag that
// finds the button.
View ZentrelNextControlPill::glassIconButton(const ZentrelPillButton& b) {
    return button([this, sheet = b.sheet] { open(sheet); },
                  symbol(std::string(b.symbol))
                      .font(Font::system(12.5f, FontWeight::semibold))
                      .foregroundColor(accent_)
                      .frame(27, 27)
                      .background(circle().fill(accent_.opacity(0.14f))))
        .accessibilityLabel(std::string(b.accessibilityLabel))
        .tag("pill." + std::string(b.accessibilityLabel));
}

View ZentrelNextControlPill::body() {
    // The visit is counted at the first drawing, so a pill that is built but never shown records
    // none. The flag is raised first, and later calls of body() add no further visit.
    if (!visitRecorded_) {
        visitRecorded_ = true;
        (void)graph_.recordVisitSavingInBackground(appID_);
    }
    std::vector<View> buttons;
    for (const auto& b : zentrelPillButtons()) buttons.push_back(glassIconButton(b));
    std::vector<View> column;
    column.push_back(hstack(std::move(buttons), 5)
                         .padding(EdgeInsets::symmetric(6, 5))
                         .background(capsule().fill(Material::ultraThin).opacity(0.92f))
                         .overlay(capsule().stroke(Color::white().opacity(0.16f), 0.8f))
                         .tag("pill.capsule"));
    // The toast row exists only while the toast is visible at this moment of the animation clock;
    // otherwise the column holds the capsule alone.
    if (auto visible = toast_.visible(animationClock())) column.push_back(toastView(*visible));
    return vstack(std::move(column), 6, HorizontalAlignment::trailing).tag("pill");
}

// What laying out each sheet at the window's sizes asks for (a test keeps the list whole).
FontSet ZentrelNextControlPill::sheetFonts() {
    using enum FontWeight;
    constexpr auto rounded = FontDesign::rounded;
    constexpr auto mono = FontDesign::monospaced;
    FontSet set;
    // Text and symbols are listed apart, so a font used for both, such as 13 semibold, appears in
    // each list. Monospaced designs and monospaced digits are entries of their own beside the
    // plain font of the same size. A font added to a sheet belongs here as well.
    set.text = {Font::system(19, bold, rounded),
                Font::system(22, bold),
                Font::system(13),
                Font::system(13, semibold),
                Font::system(13, bold),
                Font::system(13, bold, mono),
                Font::system(11),
                Font::system(11, semibold),
                Font::system(11, bold),
                Font::system(11, bold).monospacedDigit(),
                Font::system(11, regular, mono),
                Font::system(10.5f),
                Font::system(10.5f, medium),
                Font::system(10.5f, semibold),
                Font::system(10.5f, bold).monospacedDigit(),
                Font::system(10.5f, regular, mono),
                Font::system(10, semibold),
                Font::system(9, bold)};
    set.symbols = {Font::system(11),
                   Font::system(11, bold),
                   Font::system(12.5f, semibold),
                   Font::system(13),
                   Font::system(13, semibold),
                   Font::system(13, bold),
                   Font::system(14, bold),
                   Font::system(15),
                   Font::system(32),
                   Font::system(46),
                   Font::system(64)};
    return set;
}

void ZentrelNextControlPill::open(ZentrelPillSheet sheet) {
    const auto& b = zentrelPillButtons()[static_cast<std::size_t>(sheet)];
    // Played before the check below, so a tap on the button of a sheet that is already open is
    // still heard and felt.
    ZentrelSoundFab3Foley::shared().play(b.cue, b.haptic);
    // Building again would destroy the content the user is working in.
    if (isShowing(sheet)) return;
    flags_[static_cast<std::size_t>(sheet)] = true;
    // Each presentation gets new content. When a sheet is reopened after dismiss() but before
    // sheets() has run, the assignment replaces the old content that was still waiting to be
    // removed.
    switch (sheet) {
        case ZentrelPillSheet::voice:
            // The sheet borrows the pill's director, so the director must live at least as long as
            // the sheet.
            voiceSheet_ = std::make_unique<ZentrelHandsFreeVoiceSheet>(
                *voiceDirector_, [this](const VoiceCommandResolution& r) { voiceCommand(r); });
            break;
        case ZentrelPillSheet::share:
            // Made anew at every presentation, from the host's scene as it is now.
            shareSheet_ = std::make_unique<ZentrelBlueprintShareSheet>(
                appID_, makeBlueprint_ ? makeBlueprint_() : Zentrel3DBlueprint{},
                [this](const Zentrel3DBlueprint& bp) { importBlueprint(bp); }, graph_);
            break;
        case ZentrelPillSheet::viralReel:
            // The snapshot callback is passed as a copy, since the member is needed again the next
            // time the sheet opens.
            reelSheet_ = std::make_unique<ZentrelViralReelSheet>(
                std::string(appID_.displayName()), kReelSubtitle, accent_, captureSnapshot_,
                ZentrelViralClipExporter::ExportOptions{.encoderThreads = kReelExportThreads});
            break;
        case ZentrelPillSheet::ecosystem:
            // The defaulted arguments select the shared catalog and its default endpoint.
            // Constructing the sheet starts the catalog refresh, so each new opening of the hub
            // makes one request.
            ecosystemSheet_ = std::make_unique<ZentrelEcosystemHubSheet>(appID_, accent_);
            break;
        case ZentrelPillSheet::studioPass:
            studioPassSheet_ = std::make_unique<ZentrelStudioPassSheet>(appID_, graph_);
            break;
        default:
            break;
    }
}

// Reached both from the sheet's own content and from the presentation request. Lowering a flag
// that is already down changes nothing, so both may report the same closing.
void ZentrelNextControlPill::dismiss(ZentrelPillSheet sheet) {
    // The content stays until the next sheets() call: a sheet's own action may be the caller.
    flags_[static_cast<std::size_t>(sheet)] = false;
}

// The title is read after the host's callback has returned, so the blueprint passed in must stay
// alive through that call. The toast appears even when the host gave no callback.
void ZentrelNextControlPill::importBlueprint(const Zentrel3DBlueprint& blueprint) {
    ZentrelSoundFab3Foley::shared().play(SoundFab3FoleyCue::uiGlassConfirm,
                                         ZentrelHapticSignature::successChime);
    if (onImportBlueprint_) onImportBlueprint_(blueprint);
    flashToast("Loaded 3D Blueprint: " + blueprint.title);
}

// Follows the same order as importBlueprint(): cue, host, toast. The toast shows the resolution's
// spoken reply, so the resolution too must outlast the host's callback.
void ZentrelNextControlPill::voiceCommand(const VoiceCommandResolution& resolution) {
    ZentrelSoundFab3Foley::shared().play(SoundFab3FoleyCue::uiGlassConfirm,
                                         ZentrelHapticSignature::successChime);
    if (onVoiceCommand_) onVoiceCommand_(resolution);
    flashToast(resolution.spokenReply);
}

// Content is destroyed here and not in dismiss(), so this must not be called from within a sheet's
// own action, which would delete the object whose code is running. Afterwards a sheet pointer is
// set only if its flag is up, and the requests below rely on that.
std::vector<SheetRequest> ZentrelNextControlPill::sheets() {
    if (!isShowing(ZentrelPillSheet::voice)) voiceSheet_.reset();
    if (!isShowing(ZentrelPillSheet::share)) shareSheet_.reset();
    if (!isShowing(ZentrelPillSheet::studioPass)) studioPassSheet_.reset();
    if (!isShowing(ZentrelPillSheet::ecosystem)) ecosystemSheet_.reset();
    if (!isShowing(ZentrelPillSheet::viralReel)) reelSheet_.reset();
    std::vector<SheetRequest> out;
    // The inner closure copies the pill's pointer and the sheet value, because this local helper
    // is gone by the time a request is used.
    auto dismisser = [this](ZentrelPillSheet s) { return [this, s] { dismiss(s); }; };
    // The pointer is followed when the body is drawn, not when the request is made. A request must
    // therefore not be drawn after a later sheets() call has cleared its sheet. Opening one sheet
    // does not close another, so several requests can be returned together, in the fixed order of
    // these blocks.
    if (voiceSheet_) {
        out.push_back({"voice",
                       {SheetDetent::medium, SheetDetent::large},
                       [this, d = dismisser(ZentrelPillSheet::voice)] { return voiceSheet_->body(d); },
                       dismisser(ZentrelPillSheet::voice)});
    }
    if (reelSheet_) {
        out.push_back({"viralReel",
                       {SheetDetent::medium, SheetDetent::large},
                       [this, d = dismisser(ZentrelPillSheet::viralReel)] { return reelSheet_->body(d); },
                       dismisser(ZentrelPillSheet::viralReel)});
    }
    if (shareSheet_) {
        out.push_back({"share",
                       {SheetDetent::medium, SheetDetent::large},
                       [this, d = dismisser(ZentrelPillSheet::share)] { return shareSheet_->body(d); },
                       dismisser(ZentrelPillSheet::share)});
    }
    // The hub and the studio pass offer only the large height, while the three sheets above can
    // also stand at medium.
    if (ecosystemSheet_) {
        out.push_back(
            {"ecosystem",
             {SheetDetent::large},
             [this, d = dismisser(ZentrelPillSheet::ecosystem)] { return ecosystemSheet_->body(d); },
             dismisser(ZentrelPillSheet::ecosystem)});
    }
    if (studioPassSheet_) {
        out.push_back(
            {"studioPass",
             {SheetDetent::large},
             [this, d = dismisser(ZentrelPillSheet::studioPass)] { return studioPassSheet_->body(d); },
             dismisser(ZentrelPillSheet::studioPass)});
    }
    return out;
}

void ZentrelNextControlPill::flashToast(std::string message) {
    // The message is copied here because the closure below takes the string itself; moving it
    // earlier would show an empty toast.
    toast_.show(message, animationClock());
    // The timer can fire after the pill has been destroyed. It holds only a weak reference to the
    // pill's token, so it then finds nothing and ends without touching the pill.
    std::weak_ptr<ZentrelNextControlPill*> alive = alive_;
    platform::MainQueue::main().postAfter(kToastSeconds, [alive, message = std::move(message)] {
        // The message is passed along so that only its own toast is cleared: if A has been
        // replaced by B when A's timer fires, B stays.
        if (auto self = alive.lock()) (*self)->toast_.clearIf(message, animationClock());
    });
}

bool ZentrelNextControlPill::animating() const {
    // Asks about the same clock that showed the toast and that body() reads, so the three agree on
    // its phase. Only the toast counts here, not motion inside an open sheet.
    return toast_.animating(animationClock());
}

}  // namespace zentrel
