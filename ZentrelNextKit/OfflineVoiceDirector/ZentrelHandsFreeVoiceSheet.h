#pragma once
// The hands-free voice sheet: a large microphone panel, the last phrase and reply, a grid of the
// domain's quick commands and the director's status line. It holds no state of its own and is
// rebuilt from the director every frame. Main thread only; the director must outlive the sheet.

#include <functional>
#include <memory>

#include "Platform/UI/View.h"
#include "ZentrelNextKit/OfflineVoiceDirector/ZentrelOfflineVoiceDirector.h"

namespace zentrel {

class ZentrelHandsFreeVoiceSheet {
  public:
    using CommandHandler = std::function<void(const VoiceCommandResolution&)>;

    ZentrelHandsFreeVoiceSheet(ZentrelOfflineVoiceDirector& director, CommandHandler onCommand);

    // A quick command: executes `phrase` without speaking, hands the resolution on, then closes.
    void runQuickCommand(std::string_view phrase, const std::function<void()>& dismiss);

    platform::ui::View body(std::function<void()> dismiss);

  private:
    ZentrelOfflineVoiceDirector& director_;
    CommandHandler onCommand_;
    // The layout's scroll position, kept across rebuilds: not state the sheet shows.
    std::shared_ptr<platform::ui::ScrollState> scroll_ = std::make_shared<platform::ui::ScrollState>();
};

}  // namespace zentrel
