/*
 * Starts Xvfb, learns through a pipe which display number it chose, and points DISPLAY at it;
 * destruction restores DISPLAY and then stops the server. Programs inherit the variable when they
 * are started, so the screen has to be there before them.
 */
#include "PrivateScreen.h"

#include "ProcessFigures.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace pellix::bench {

PrivateScreen::PrivateScreen(int width, int height)
{
    if (const char* display = std::getenv("DISPLAY")) {
        previousDisplay_ = display;
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return;
    }
    const std::vector<std::string> arguments{
            "Xvfb",      "-displayfd", std::to_string(pipeEnds[1]),
            "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
            "-nolisten", "tcp"};
    pid_ = spawnQuietly(arguments, pipeEnds[0]);
    // With this end still open here, an Xvfb that died early would give no end of file, and the
    // read below would wait out its ten seconds.
    close(pipeEnds[1]);
    if (pid_ < 0) {
        close(pipeEnds[0]);
        return;
    }
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd readable{pipeEnds[0], POLLIN, 0};
    char c = 0;
    while (poll(&readable, 1, 10000) > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeEnds[0]);
    if (!number.empty()) {
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
    }
}

PrivateScreen::~PrivateScreen()
{
    // An earlier DISPLAY that was empty counts as unset.
    if (previousDisplay_.empty()) {
        unsetenv("DISPLAY");
    } else {
        setenv("DISPLAY", previousDisplay_.c_str(), 1);
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

} // namespace pellix::bench
