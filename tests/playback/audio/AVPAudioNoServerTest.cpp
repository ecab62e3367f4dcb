/*
 * Runs two channel players through a play, seek and pause sequence while the sound-server address
 * leads nowhere, and expects them to stay unconfigured and leave one log line between them.
 */
#include "playback/audio/AVPAudioChannelPlayer.h"

#include "base/Log.h"
#include "playback/audio/AudioPlaybackTestSupport.h"

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace pellix;
using namespace pellix::test;

namespace {

// Points the sound-server address at a socket that does not exist while alive.
class NoServerAddress {
public:
    NoServerAddress()
    {
        // Copied into a string, since setenv may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("PULSE_SERVER")) {
            saved_ = old;
        }
        setenv("PULSE_SERVER", "unix:/nonexistent/pellix-no-server/native", 1);
    }
    ~NoServerAddress()
    {
        // An empty optional means the variable was unset before, which differs from set but empty.
        if (saved_) {
            setenv("PULSE_SERVER", saved_->c_str(), 1);
        } else {
            unsetenv("PULSE_SERVER");
        }
    }

private:
    std::optional<std::string> saved_;
};

} // namespace

TEST(AudioOutputWithoutServer, PlayersPlaySilentlyAndTheLogSaysSoOnce)
{
    // Declared first, so destroyed last: the old address returns only after the players are gone.
    NoServerAddress noServer;
    LogCapture log;
    AudioTrackFixture f;
    f.appendRamp(0, 4096, 1024);
    auto first = f.player(kInt16Word, PulseConnection::shared());
    auto second = f.player(kInt16Word, PulseConnection::shared());
    EXPECT_FALSE(first->isConfigured());
    EXPECT_FALSE(second->isConfigured());

    first->invokeRenderCallback();
    first->playMediaAtNormalForwardRate();
    first->modifyVolumeLevel(0.5);
    bool answered = false;
    first->updatePlaybackLocationToTimeStamp(0.01, [&](bool done) { answered = done; });
    first->forcePause();
    first->haltRenderCallback();
    // Checked without waiting, so the seek must have answered by now.
    EXPECT_TRUE(answered);

    ASSERT_EQ(log.lines().size(), 1u) << fmt::format("{}", fmt::join(log.lines(), " / "));
    EXPECT_TRUE(log.contains("no sound server reachable"));
}
