#include "RealPlayer.h"

#include <fstream>
#include <string>

namespace pellix::bench {

namespace {

const QString kName = QStringLiteral("view benchmark");

} // namespace

RealPlayer::RealPlayer()
{
    if (test::PlayerSession::unavailableReason().isEmpty() && session_.ready()) {
        player_ = session_.launchPlayer(kName);
    }
}

bool RealPlayer::load(const std::filesystem::path& clip, int loads)
{
    send(clip);
    return session_.waitForPicture(kName, loads, 120000);
}

void RealPlayer::send(const std::filesystem::path& clip)
{
    session_.call(kName, QStringLiteral("LoadVideoFileAtPathWithMetaData"),
                  {QString::fromStdString(clip.string()), QVariantMap()});
}

void RealPlayer::resetPeakResidentMemory() const
{
    if (player_) {
        std::ofstream("/proc/" + std::to_string(player_->processId()) + "/clear_refs") << "5";
    }
}

QVariantMap RealPlayer::state()
{
    return session_.state(kName, false);
}

bool RealPlayer::perform(const QString& control, double value)
{
    return session_.perform(kName, control, value);
}

ProcessFigures RealPlayer::figures() const
{
    return player_ ? figuresOfProcess(pid_t(player_->processId())) : ProcessFigures{};
}

qulonglong paintedFrames(const QVariantMap& state)
{
    return state.value(QStringLiteral("paintedFrames")).toULongLong();
}

int viewWidth(const QVariantMap& state)
{
    return state.value(QStringLiteral("videoWidth")).toInt();
}

int viewHeight(const QVariantMap& state)
{
    return state.value(QStringLiteral("videoHeight")).toInt();
}

} // namespace pellix::bench
