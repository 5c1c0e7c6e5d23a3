#pragma once
// The kit's floating toolbar: a capsule of five glass buttons that open the kit's sheets (voice,
// reel, share, ecosystem hub, studio pass), and a short-lived toast line under it. The host hands
// it its identity, voice domain, accent colour and callbacks, its only link to the host's state.
// The host lays the pill out with body() and layers sheets() over its screen with a
// platform::ui::SheetPresenter. Main thread only; the pill lives as long as the host's screen.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UI/FontSet.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/View.h"
#include "ZentrelNextKit/OfflineVoiceDirector/VoiceAppDomain.h"
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelHandsFreeVoiceSheet.h"
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelOfflineVoiceDirector.h"
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelVoiceIntentParser.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelPortfolioGraph.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelStudioPassSheet.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/Zentrel3DBlueprint.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelBlueprintShareSheet.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelEcosystemHubSheet.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/SoundFab3FoleyCue.h"
#include "ZentrelNextKit/ZentrelSoundFab3Foley/ZentrelHapticSignature.h"
#include "ZentrelNextKit/ZentrelViralClipExporter/ZentrelViralReelSheet.h"

namespace zentrel {

// The pill's sheets, in the order of its buttons.
enum class ZentrelPillSheet { voice, viralReel, share, ecosystem, studioPass };

struct ZentrelPillButton {
    ZentrelPillSheet sheet;
    std::string_view symbol;
    std::string_view accessibilityLabel;
    SoundFab3FoleyCue cue;
    ZentrelHapticSignature haptic;
};

// The five buttons, left to right.
const std::array<ZentrelPillButton, 5>& zentrelPillButtons();

class ZentrelNextControlPill {
  public:
    using MakeBlueprint = std::function<Zentrel3DBlueprint()>;
    using ImportBlueprint = std::function<void(const Zentrel3DBlueprint&)>;
    using VoiceCommand = std::function<void(const VoiceCommandResolution&)>;

    ZentrelNextControlPill(ZentrelAppID appID, VoiceAppDomain domain, platform::ui::Color accent,
                           MakeBlueprint makeBlueprint, ImportBlueprint onImportBlueprint,
                           VoiceCommand onVoiceCommand,
                           ZentrelViralReelSheet::CaptureSnapshot captureSnapshot = {},
                           ZentrelPortfolioGraph& graph = ZentrelPortfolioGraph::shared());

    // The pill and, while there is one, the toast under it. The first call records the host's
    // visit: that is when the pill comes on screen.
    platform::ui::View body();
    // The sheets whose flags are set, for the host's presenter.
    std::vector<platform::ui::SheetRequest> sheets();

    // What a button does: plays its cue, then sets its sheet's flag.
    void open(ZentrelPillSheet sheet);
    void dismiss(ZentrelPillSheet sheet);
    bool isShowing(ZentrelPillSheet sheet) const { return flags_[static_cast<std::size_t>(sheet)]; }

    // Shows `message` for at least 2.2 s; a later toast takes over at once.
    void flashToast(std::string message);
    const std::optional<std::string>& toastText() const { return toast_.text(); }
    bool animating() const;

    static constexpr double kToastSeconds = 2.2;

    // The fonts the pill's sheets lay their text and symbols in, for the host to bake before the
    // first sheet opens.
    static platform::ui::FontSet sheetFonts();

    ZentrelOfflineVoiceDirector& voiceDirector() { return *voiceDirector_; }
    ZentrelHandsFreeVoiceSheet* voiceSheet() { return voiceSheet_.get(); }
    ZentrelBlueprintShareSheet* shareSheet() { return shareSheet_.get(); }
    ZentrelStudioPassSheet* studioPassSheet() { return studioPassSheet_.get(); }
    ZentrelEcosystemHubSheet* ecosystemSheet() { return ecosystemSheet_.get(); }
    ZentrelViralReelSheet* reelSheet() { return reelSheet_.get(); }

    static constexpr const char* kReelSubtitle = "1080\u00D71920 60fps Showcase";
    // A reel rendered from the window paints, converts and encodes on two threads: on a machine
    // without a GPU the window draws on every core, and an export on all of them too made its
    // frames 60–80 % slower instead of about 20 %, for an export less than a second shorter.
    static constexpr int kReelExportThreads = 2;

  private:
    platform::ui::View glassIconButton(const ZentrelPillButton& b);
    void importBlueprint(const Zentrel3DBlueprint& blueprint);
    void voiceCommand(const VoiceCommandResolution& resolution);

    ZentrelAppID appID_;
    VoiceAppDomain domain_;
    platform::ui::Color accent_;
    MakeBlueprint makeBlueprint_;
    ImportBlueprint onImportBlueprint_;
    VoiceCommand onVoiceCommand_;
    ZentrelViralReelSheet::CaptureSnapshot captureSnapshot_;
    ZentrelPortfolioGraph& graph_;

    // The director and its transcript persist between openings of the voice sheet.
    std::unique_ptr<ZentrelOfflineVoiceDirector> voiceDirector_;
    std::array<bool, 5> flags_{};
    platform::ui::ToastState toast_;
    bool visitRecorded_ = false;
    // Each sheet's content lives while its flag is set; it is made when the sheet is presented.
    std::unique_ptr<ZentrelHandsFreeVoiceSheet> voiceSheet_;
    std::unique_ptr<ZentrelBlueprintShareSheet> shareSheet_;
    std::unique_ptr<ZentrelStudioPassSheet> studioPassSheet_;
    std::unique_ptr<ZentrelEcosystemHubSheet> ecosystemSheet_;
    std::unique_ptr<ZentrelViralReelSheet> reelSheet_;
    // A token the toast timers check, so a timer outliving the pill does nothing.
    std::shared_ptr<ZentrelNextControlPill*> alive_ = std::make_shared<ZentrelNextControlPill*>(this);
};

}  // namespace zentrel
