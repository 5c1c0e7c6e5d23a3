#pragma once
// The share sheet: the current blueprint's share code with a share button, a room invitation,
// and a field into which a friend's code or deep link is pasted and loaded. The code shown is the one encoded
// when the sheet was made; the inputs do not change while it is open. Main thread only; the
// graph must outlive the sheet.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "ZentrelNextKit/PortfolioUnlockGraph/ZentrelPortfolioGraph.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/Zentrel3DBlueprint.h"
#include "ZentrelNextKit/UGCBlueprintCodecAndGI/ZentrelUGCShareCodec.h"
#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelCloudflareRoomLink.h"

namespace zentrel {

class ZentrelBlueprintShareSheet {
  public:
    using ImportHandler = std::function<void(const Zentrel3DBlueprint&)>;

    ZentrelBlueprintShareSheet(ZentrelAppID appID, Zentrel3DBlueprint currentBlueprint,
                               ImportHandler onImport,
                               ZentrelPortfolioGraph& graph = ZentrelPortfolioGraph::shared());

    static constexpr const char* invalidCodeMessage = "Invalid or incomplete ZT3D share code.";

    const BlueprintSharePackage& package() const { return package_; }
    const CloudflareRoomInvite& invite() const { return invite_; }
    platform::ui::TextFieldState& importField() { return *importText_; }
    const std::optional<std::string>& statusBanner() const { return statusBanner_; }

    // "Share Code": offers the code and reports a shared blueprint.
    void shareCode();
    // "Load 3D Scene": imports the field's code; closes the sheet through `dismiss` when it loads.
    void loadImport(const std::function<void()>& dismiss);
    bool canLoad() const;

    platform::ui::View body(std::function<void()> dismiss);

  private:
    ZentrelAppID appID_;
    Zentrel3DBlueprint blueprint_;
    ImportHandler onImport_;
    ZentrelPortfolioGraph& graph_;
    BlueprintSharePackage package_;
    CloudflareRoomInvite invite_;
    std::shared_ptr<platform::ui::TextFieldState> importText_ =
        std::make_shared<platform::ui::TextFieldState>();
    std::optional<std::string> statusBanner_;
    std::shared_ptr<platform::ui::ScrollState> scroll_ = std::make_shared<platform::ui::ScrollState>();
};

}  // namespace zentrel
