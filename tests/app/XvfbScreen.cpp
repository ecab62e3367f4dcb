#include "XvfbScreen.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <cstdlib>

namespace pellix::test {

XvfbScreen::XvfbScreen(int width, int height)
{
    // Xvfb picks a free display number itself and writes it to the descriptor named.
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_.waitForStarted(5000))
        return;
    QElapsedTimer timer;
    timer.start();
    while (!server_.canReadLine() && server_.state() == QProcess::Running && timer.elapsed() < 10000)
        server_.waitForReadyRead(100);
    const QString number = QString::fromUtf8(server_.readLine()).trimmed();
    if (number.isEmpty())
        return;
    display_ = QLatin1Char(':') + number;
    const char* before = std::getenv("DISPLAY");
    hadDisplay_ = before != nullptr;
    savedDisplay_ = before ? QByteArray(before) : QByteArray();
    ::setenv("DISPLAY", display_.toLocal8Bit().constData(), 1);
}

XvfbScreen::~XvfbScreen()
{
    if (ready())
        hadDisplay_ ? ::setenv("DISPLAY", savedDisplay_.constData(), 1) : ::unsetenv("DISPLAY");
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(3000)) {
            server_.kill();
            server_.waitForFinished(3000);
        }
    }
}

std::optional<QRect> XvfbScreen::windowGeometry(const QString& title) const
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"),
               {QStringLiteral("-display"), display_, QStringLiteral("-name"), title});
    if (!info.waitForFinished(5000) || info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0)
        return std::nullopt;
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const auto field = [&text](const char* name) -> std::optional<int> {
        const QRegularExpression line(QStringLiteral("^\\s*%1:\\s*(-?\\d+)\\s*$").arg(QLatin1String(name)),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            return std::nullopt;
        return match.captured(1).toInt();
    };
    const auto x = field("Absolute upper-left X");
    const auto y = field("Absolute upper-left Y");
    const auto width = field("Width");
    const auto height = field("Height");
    if (!x || !y || !width || !height)
        return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

} // namespace pellix::test
