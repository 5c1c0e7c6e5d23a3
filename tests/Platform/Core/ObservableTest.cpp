/*
 * Drives a small observable model to check when subscribers hear of a change. The setters go
 * through a comparison and stay silent on equal values, while a toggle has no equal case; the
 * callback receives the property's name.
 */
#include "Platform/Core/Observable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class Model : public platform::Observable {
  public:
    void setValue(double v) { assignNotifying(value_, v, "value"); }
    void setName(std::string n) { assignNotifying(name_, std::move(n), "name"); }
    void toggle() { toggleNotifying(flag_, "flag"); }

  private:
    double value_ = 1.0;
    std::string name_ = "a";
    bool flag_ = false;
};

}  // namespace

TEST(ObservableTest, NotifiesOnlyOnRealChangesButAlwaysForToggles) {
    Model model;
    std::vector<std::string> seen;
    // The name is copied into a std::string, since a string_view does not own its text.
    model.subscribe([&](std::string_view p) { seen.emplace_back(p); });

    model.setValue(1.0);  // same
    model.setValue(2.0);
    model.setName("a");  // same
    model.setName("b");
    model.setValue(NAN);
    model.setValue(NAN);  // NaN never equals, so it notifies again
    model.toggle();
    model.toggle();
    // Eight calls give six entries, because the two equal assignments add none.
    EXPECT_EQ(seen, (std::vector<std::string>{"value", "name", "value", "value", "flag", "flag"}));
}

TEST(ObservableTest, UnsubscribedCallbackIsNotCalled) {
    Model model;
    int calls = 0;
    const auto token = model.subscribe([&](std::string_view) { ++calls; });
    model.toggle();
    // The token from subscribe() is what identifies the callback to remove.
    model.unsubscribe(token);
    model.toggle();
    EXPECT_EQ(calls, 1);
}
