// Reads the colours on screen off the player's state: the probe's "pictureColors", the centres
// of the eight blocks across the shown picture's middle line.
#pragma once

#include "PlayerSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellix::test {

struct ShownRgb {
    int r, g, b;
};

// The eight colours once the player shows a picture; fewer when it shows none within the time.
inline std::vector<ShownRgb> shownColours(PlayerSession& session, const QString& registrationName,
                                          int timeoutMs)
{
    QVariantMap state;
    session.waitForState(
            registrationName,
            [](const QVariantMap& s) {
                return s.value(QStringLiteral("pictureColors")).toStringList().size() == 8;
            },
            timeoutMs, &state);
    std::vector<ShownRgb> colours;
    for (const QString& text : state.value(QStringLiteral("pictureColors")).toStringList()) {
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
