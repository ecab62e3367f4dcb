// Two hundred quits in the states a parent finds the player in (nothing loaded, loading, playing,
// paused, stepping, with the metadata, audio-tracks or media window open, reloading): every
// player ends with status 0. A few players quit side by side, each on a timing of its own.
#include "AppFixtureClips.h"
#include "ParentCardFolder.h"
#include "PlayerSession.h"

#include "formats/FormatFixtures.h"
#include "support/RunFFmpeg.h"

#include <QDBusPendingCall>
#include <QThread>

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>
#include <thread>

namespace pellix {
namespace {

using test::AppClip;
using test::pathText;
using test::PlayerSession;

// 200 quits in batches of 5 make 40 batches. With nine states taken in turn, 200 = 22 × 9 + 2, so
// the first two states get 23 quits and the others 22.
constexpr int kQuits = 200;
constexpr int kSideBySide = 5;
constexpr int kWaitMs = 30000;

// What a round loads: a camera card's clip, a clip with two sound tracks, or a clip for the
// media window.
struct Clips {
    QString card;
    QVariantMap cardMetadata;
    QString tracks;
    QString media;
};

// A GoPro card's first clip: H.264 and AAC in DCIM/100GOPRO.
std::optional<std::filesystem::path> makeGoProCard()
{
    // This path goes to ParentCardFolder::recognise as it stands, so the folder and file names are
    // part of the fixture.
    const auto clip = test::scratchFolder("quit-gopro-card") / "DCIM/100GOPRO/GOPR0001.MP4";
    std::filesystem::create_directories(clip.parent_path());
    // "-g 12" allows at most 12 frames between keyframes, 0.48 s at 25 fps.
    const bool made = test::runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=8", "-f",
                                       "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=8",
                                       "-c:v", "libx264", "-g", "12", "-c:a", "aac", clip.string()});
    return made ? std::optional(clip) : std::nullopt;
}

// Gives all the clips or nothing: one that cannot be made, or a card that is not recognised,
// yields nullopt and the test is skipped.
std::optional<Clips> makeClips()
{
    const auto card = makeGoProCard();
    const auto tracks = test::appClip(AppClip::MonoTracksMxf);
    const auto media = test::appClip(AppClip::TimecodeMov);
    if (!card || !tracks || !media)
        return std::nullopt;
    const auto recognised = ParentCardFolder::recognise(pathText(*card));
    if (!recognised)
        return std::nullopt;
    return Clips{pathText(*card), recognised->metadata, pathText(*tracks), pathText(*media)};
}

// The states a round quits from.
enum class Before { Nothing, Loading, Playing, Paused, Stepping, Metadata, AudioTracks, Media, Reloading };
// The position here decides which quit gets which state, by quit number modulo the length. A new
// state needs an entry here as well as a case in nameOf and bringIntoState, otherwise no round
// uses it.
constexpr Before kStates[] = {Before::Nothing,     Before::Loading,  Before::Playing,
                              Before::Paused,      Before::Stepping, Before::Metadata,
                              Before::AudioTracks, Before::Media,    Before::Reloading};

const char* nameOf(Before state)
{
    switch (state) {
    case Before::Nothing:
        return "nothing loaded";
    case Before::Loading:
        return "loading";
    case Before::Playing:
        return "playing";
    case Before::Paused:
        return "paused";
    case Before::Stepping:
        return "stepping";
    case Before::Metadata:
        return "metadata window open";
    case Before::AudioTracks:
        return "audio-tracks window open";
    case Before::Media:
        return "media window";
    case Before::Reloading:
        return "reloading";
    }
    return "";
}

// One player's round, run on a thread of its own: brings the player into its state, waits a
// while and quits it. Bus calls only: the process is the main thread's.
class Round {
public:
    // The session and the clips are held by reference and must outlive the round. The seed is the
    // quit's number, so a given quit draws its choices from the same random sequence on each run.
    Round(PlayerSession& session, const Clips& clips, QString name, Before state, unsigned seed)
        : session_(session), clips_(clips), name_(std::move(name)), state_(state), random_(seed)
    {
    }

    // What went wrong on the way (the quit itself is judged by the exit status).
    std::string run()
    {
        if (!bringIntoState())
            return std::string("did not reach the state: ") + nameOf(state_);
        // The wait runs from 0 to 600 ms, or to 1000 ms for the metadata window, whose toggle is
        // only queued behind eight other controls when bringIntoState returns.
        QThread::msleep(pause(state_ == Before::Metadata ? 1000 : 600));
        const QDBusMessage reply = session_.call(name_, QStringLiteral("KillCommunication"), {});
        // An error or a timeout also comes back as a message, of another type, so only a real
        // reply counts as an answered quit.
        if (reply.type() != QDBusMessage::ReplyMessage)
            return "KillCommunication got no reply: " + reply.errorMessage().toStdString();
        return {};
    }

private:
    int pause(int maxMs) { return std::uniform_int_distribution<int>(0, maxMs)(random_); }

    // The reply is dropped. A state that needs the clip on screen has to wait for the picture
    // after this.
    void load(const QString& clip, const QVariantMap& metadata = {})
    {
        session_.call(name_, QStringLiteral("LoadVideoFileAtPathWithMetaData"), {clip, metadata});
    }

    bool loadCard()
    {
        load(clips_.card, clips_.cardMetadata);
        return session_.waitForPicture(name_, 1, kWaitMs);
    }

    // Controls sent back to back without waiting for their answers.
    void send(const std::vector<std::pair<QString, double>>& controls)
    {
        // D-Bus keeps the order of messages from one connection to one receiver, so the controls
        // arrive as listed, and a quit can arrive while the player is still working through them.
        for (const auto& [control, value] : controls) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                    PlayerSession::playerBusName(name_), QStringLiteral("/com/pellix/Pellix2/Player"),
                    QStringLiteral("com.pellix.Pellix2.Test"), QStringLiteral("Perform"));
            message.setArguments({control, value});
            session_.bus().asyncCall(message, kWaitMs);
        }
    }

    // Play, steps, the arrow keys and Home, as a user looking through the clip does.
    static std::vector<std::pair<QString, double>> stepsKeysAndHome()
    {
        // Each key press is followed by its own release, so the list leaves no key down.
        const QString step = QStringLiteral("stepForward"), press = QStringLiteral("keyPress"),
                      release = QStringLiteral("keyRelease");
        return {{step, 0},  {step, 0},    {QStringLiteral("stepBack"), 0},  {press, 1}, {release, 1},
                {press, 0}, {release, 0}, {QStringLiteral("firstFrame"), 0}};
    }

    bool bringIntoState()
    {
        switch (state_) {
        case Before::Nothing:
            return true;
        case Before::Loading:
            // Two draws give four combinations, among them the two-track clip with the card's
            // metadata. Nothing waits for the load, so the quit may land at any point of it.
            load(random_() % 2 ? clips_.card : clips_.tracks,
                 random_() % 2 ? clips_.cardMetadata : QVariantMap{});
            return true;
        case Before::Playing:
            return loadCard();
        case Before::Paused:
            if (!loadCard())
                return false;
            // A loaded clip starts playing by itself, so one toggle pauses it. Sent before the
            // picture is there, it could meet a player with nothing to pause.
            return session_.perform(name_, QStringLiteral("playPause"));
        case Before::Stepping:
            if (!loadCard())
                return false;
            send(stepsKeysAndHome());
            return true;
        case Before::Metadata:
            if (!loadCard())
                return false;
            send(stepsKeysAndHome());
            send({{QStringLiteral("toggleMetadataWindow"), 0}});
            return true;
        case Before::AudioTracks:
            load(clips_.tracks);
            if (!session_.waitForPicture(name_, 1, kWaitMs))
                return false;
            return session_.perform(name_, QStringLiteral("toggleAudioWindow"));
        case Before::Media:
            session_.call(name_, QStringLiteral("LoadVideoFileAtURL"),
                          {QStringLiteral("file://") + clips_.media, QStringList{}, QVariantMap{}});
            // An odd draw returns at once, so the quit can fall within the load; an even one first
            // waits for the media to be loaded.
            return random_() % 2 || session_.waitForState(
                                            name_,
                                            [](const QVariantMap& s) {
                                                return s.value(QStringLiteral("mediaLoaded")).toBool();
                                            },
                                            kWaitMs);
        case Before::Reloading:
            if (!loadCard())
                return false;
            // The second clip is requested while the first is on screen, and the round goes on
            // without waiting for it.
            load(clips_.tracks);
            return true;
        }
        return false;
    }

    PlayerSession& session_;
    const Clips& clips_;
    const QString name_;
    const Before state_;
    // Each round has its own generator, so the threads draw without a lock.
    std::mt19937 random_;
};

// The order of the checks matters: exit status and code mean something only once the process has
// ended, and the code only if it did not crash.
std::string exitText(const QProcess& player)
{
    if (player.state() != QProcess::NotRunning)
        return "still running";
    if (player.exitStatus() == QProcess::CrashExit)
        return "crashed";
    return "status " + std::to_string(player.exitCode());
}

TEST(PlayerQuit, TwoHundredQuitsInEveryStateEndWithStatusZero)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto clips = makeClips();
    if (!clips)
        GTEST_SKIP() << "ffmpeg cannot make the clips here";
    ASSERT_TRUE(session.ownParentName());
    int quit = 0;
    while (quit < kQuits) {
        // A total that is no multiple of five ends in a smaller batch: with 202 quits the last
        // would have 2.
        const int count = std::min(kSideBySide, kQuits - quit);
        std::vector<QProcess*> players;
        std::vector<QString> names;
        for (int i = 0; i < count; ++i) {
            // The number runs through the whole test, so no two players share a bus name.
            names.push_back(QStringLiteral("quit test %1").arg(quit + i));
            players.push_back(&session.startPlayer({names.back()}));
        }
        // Sized before the threads start: each writes only its own element and the vector never
        // reallocates, so no lock is needed.
        std::vector<std::string> problems(count);
        std::vector<std::thread> rounds;
        for (int i = 0; i < count; ++i) {
            // All players of the batch are already starting; the names are awaited in turn, and
            // each round begins as soon as its own player is published.
            if (!session.waitForName(PlayerSession::playerBusName(names[i]), kWaitMs)) {
                problems[i] = "never published";
                continue;
            }
            const Before state = kStates[(quit + i) % std::size(kStates)];
            // The index, state and seed are copied because the loop moves on while the thread
            // runs. The rest is by reference and stays alive until the join below.
            rounds.emplace_back([&, i, state, seed = unsigned(quit + i)] {
                problems[i] = Round(session, *clips, names[i], state, seed).run();
            });
        }
        // Joining comes before the problems are read, and before the vector goes, since destroying
        // a joinable thread ends the program.
        for (std::thread& round : rounds)
            round.join();
        for (int i = 0; i < count; ++i) {
            // The result is not needed: a player that outlasts the wait shows up below as "still
            // running".
            PlayerSession::waitForExit(*players[i], kWaitMs);
            const Before state = kStates[(quit + i) % std::size(kStates)];
            EXPECT_EQ(exitText(*players[i]), "status 0")
                    << "quit " << quit + i << " (" << nameOf(state) << ")";
            EXPECT_EQ(problems[i], "") << "quit " << quit + i << " (" << nameOf(state) << ")";
        }
        quit += count;
    }
}

} // namespace
} // namespace pellix
