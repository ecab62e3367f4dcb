// Camera cards as someone checking an offload sees them through the stand-in parent and the
// player: clips that cannot be read are listed and alert when played, a damaged sidecar gives no
// start timecode and says so.
#include "ParentCardFolder.h"
#include "PlayerSession.h"

#include "formats/CardFixtures.h"
#include "formats/FormatFixtures.h"
#include "support/RunFFmpeg.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::Fixture;
using test::PlayerSession;

const QString kName = QStringLiteral("card checks");
constexpr int kWaitMs = 40000;

QString text(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// What `pellix-parent --list` prints for the card.
std::string parentListing(const std::filesystem::path& card)
{
    QProcess parent;
    parent.start(QStringLiteral(PELLIX_PARENT_PATH), {QStringLiteral("--list"), text(card)});
    if (!parent.waitForFinished(60000))
        return "the parent did not finish";
    return parent.readAllStandardOutput().toStdString();
}

QStringList alerts(const QVariantMap& state)
{
    return state.value(QStringLiteral("alerts")).toStringList();
}

// A clip that did not survive the copy off the card (an empty file) is listed as unreadable
// beside the good one, and playing it ends in the alert.
TEST(CardChecks, AnEmptyClipIsListedAsUnreadableAndPlayingItAlerts)
{
    PELLIX_REQUIRE_PLAYER_SESSION(session);
    const auto mxf = test::fixture(Fixture::MXF25);
    if (mxf.empty())
        GTEST_SKIP() << "ffmpeg made no MXF";
    const auto root = test::scratchFolder("card-empty-clip") / "card";
    ASSERT_TRUE(test::placeCopy(mxf, root / "XDROOT/Clip/C0002.MXF"));
    test::writeBytes(root / "XDROOT/Clip/C0001.MXF", "");
    test::writeText(root / "XDROOT/Clip/C0001M01.XML", ""); // an empty sidecar is no clip
    EXPECT_EQ(parentListing(root), "XDROOT/Clip/C0001.MXF\tunreadable\nXDROOT/Clip/C0002.MXF\tSony XAVC\n");
    session.startParent({QStringLiteral("--name"), kName, QStringLiteral("--clip"), QStringLiteral("C0001.MXF"),
                         text(root)});
    ASSERT_TRUE(session.waitForName(PlayerSession::playerBusName(kName), 10000));
    QVariantMap state;
    ASSERT_TRUE(session.waitForState(
            kName, [](const QVariantMap& s) { return !alerts(s).isEmpty(); }, kWaitMs, &state));
    EXPECT_EQ(alerts(state), QStringList{QStringLiteral("Could not play|Could not play the supplied file")});
}

} // namespace
} // namespace pellix
