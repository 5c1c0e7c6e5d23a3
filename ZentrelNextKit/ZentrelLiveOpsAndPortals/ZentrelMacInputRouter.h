#pragma once
// The kit's small keyboard layer for desktop applications: turns the characters of a key press
// into a shortcut action, ignoring auto-repeat and debouncing each key on its own. It knows nothing
// of the host. Main thread only.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ZentrelNextKit/ZentrelLiveOpsAndPortals/ZentrelShortcutAction.h"

namespace zentrel {

class ZentrelMacInputRouter {
  public:
    ZentrelMacInputRouter() = default;

    // `key` is what the press produced (UTF-8, may be empty or several characters); `now` is in
    // seconds from any fixed origin. Returns the action, or nothing for a repeat, a press within
    // `debounceSeconds` of the last accepted press of the same key, or an unmapped key.
    std::optional<ZentrelShortcutAction> handleKeyDown(std::string_view key, bool isRepeat, double now);
    void handleKeyUp(std::string_view key);
    void flushOnFocusLoss();

    const std::set<std::string>& activeKeys() const { return activeKeys_; }
    const std::map<std::string, double, std::less<>>& lastTriggerTime() const { return lastTriggerTime_; }
    double debounceSeconds() const { return debounceSeconds_; }

    // Folds ASCII and Latin-1 upper-case letters to lower case; other characters pass unchanged.
    static std::string lowercased(std::string_view key);

  private:
    std::set<std::string> activeKeys_;
    std::map<std::string, double, std::less<>> lastTriggerTime_;  // never pruned: a handful of keys
    double debounceSeconds_ = 0.14;
};

}  // namespace zentrel
