#pragma once
// A private X server for a display test: Xvfb on a display number it picks itself, stopped with
// the object.

#include <string>

#include "support/Process.h"

namespace test_support {

class Xvfb {
  public:
    // `screen` as Xvfb's -screen 0 argument. `display()` is empty when the server did not start
    // (`problem()` says why).
    explicit Xvfb(const std::string& screen = "1280x900x24");

    const std::string& display() const { return display_; }  // ":N"
    const std::string& problem() const { return problem_; }
    // "DISPLAY=:N", for ProcessOptions::env.
    std::string displayVariable() const { return "DISPLAY=" + display_; }

  private:
    ChildProcess server_;
    std::string display_;
    std::string problem_;
};

}  // namespace test_support
