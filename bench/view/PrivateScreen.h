// A private Xvfb screen of a given size for the benchmark's players, so that the player's window
// opens at the view size wanted (a 1600x900 screen gives the fitted window a 1600x794 view) and
// mpv draws on the same kind of screen. DISPLAY names it while it lives.
#pragma once

#include <sys/types.h>

#include <string>

namespace pellix::bench {

class PrivateScreen {
public:
    PrivateScreen(int width, int height);
    ~PrivateScreen();
    PrivateScreen(const PrivateScreen&) = delete;
    PrivateScreen& operator=(const PrivateScreen&) = delete;

    bool ready() const { return !display_.empty(); }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string previousDisplay_;
};

} // namespace pellix::bench
