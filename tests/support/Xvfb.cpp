#include "support/Xvfb.h"

#include <poll.h>
#include <unistd.h>

#include "support/Poll.h"

namespace test_support {

Xvfb::Xvfb(const std::string& screen) {
    // Xvfb picks a free display itself and writes its number to descriptor 3. By default the
    // server resets when its last client leaves, and drops a client that connects meanwhile: the
    // readiness probe below would then race the program under test, so it never resets.
    int fds[2];
    if (pipe(fds) != 0) {
        problem_ = "no pipe for Xvfb";
        return;
    }
    server_ =
        ChildProcess({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                     {.passFd = fds[1]});
    close(fds[1]);
    if (!server_.started()) {
        close(fds[0]);
        problem_ = "Xvfb did not start (is xvfb installed?)";
        return;
    }
    std::string number;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
        pollfd fd{fds[0], POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0) continue;
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        problem_ = "Xvfb named no display";
        server_.stop();
        return;
    }
    // The number is written once the server listens; still, a client on a loaded machine has been
    // seen to find no server there. Hand the display out only once a client can open it.
    const std::string display = ":" + number;
    const bool answers = pollUntil(
        [&] {
            return run({"xdpyinfo", "-display", display}, {}).exitCode == 0;
        },
        kPatience, 100ms);
    if (!answers) {
        problem_ = "Xvfb on " + display + " accepts no client";
        server_.stop();
        return;
    }
    display_ = display;
}

}  // namespace test_support
