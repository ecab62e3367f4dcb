// Reads the colours on screen: the centres of the eight blocks across the middle line of the
// main window's picture, off a screenshot of it.
#pragma once

#include "PlayerSession.h"
#include "ScreenState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pellix::test {

struct ShownRgb {
    int r, g, b;
};

// The eight colours once the screen shows a picture, the one the player draws (the probe's reading
// of its own drawing and the screenshot's agree: not a picture from before, and not the black of
// a window still waiting for its first picture, which a window with its load done may show on a
// busy machine); fewer when the screen shows no picture within the time. After the time the
// screen's colours, whatever they are.
inline std::vector<ShownRgb> shownColours(PlayerSession& session, const QString& registrationName,
                                          int timeoutMs)
{
    QVariantMap state;
    waitOnScreen(
            session, registrationName,
            [](const QVariantMap& s) {
                const QStringList screen = s.value(kScreenColours).toStringList();
                const bool lit = std::any_of(screen.begin(), screen.end(),
                                             [](const QString& c) { return c != QLatin1String("0,0,0"); });
                return lit && screen.size() == 8 &&
                       screen == s.value(QStringLiteral("pictureColors")).toStringList();
            },
            timeoutMs, &state, true);
    std::vector<ShownRgb> colours;
    for (const QString& text : state.value(kScreenColours).toStringList()) {
        const QStringList parts = text.split(QLatin1Char(','));
        colours.push_back({parts.value(0).toInt(), parts.value(1).toInt(), parts.value(2).toInt()});
    }
    return colours;
}

inline void expectColoursNear(const std::vector<ShownRgb>& shown, const std::vector<ShownRgb>& wanted,
                              int tolerance, const std::string& what)
{
    ASSERT_EQ(shown.size(), wanted.size()) << what;
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_NEAR(shown[i].r, wanted[i].r, tolerance) << what << ", block " << i;
        EXPECT_NEAR(shown[i].g, wanted[i].g, tolerance) << what << ", block " << i;
        EXPECT_NEAR(shown[i].b, wanted[i].b, tolerance) << what << ", block " << i;
    }
}

} // namespace pellix::test
