// Which clip and audio-file paths a load request may name: absolute paths and file:// URIs only,
// never a path resolved against the player's working folder.
#include "app/PXPClipLoader.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

TEST(PXPClipLoaderTest, OnlyAbsolutePathsAndFileURIsNameAClip)
{
    struct Case {
        const char* sent;
        const char* taken; // null: refused
    };
    // A plain path comes back untouched, its ".." and spaces included. A URI loses its scheme and
    // host and has %20 decoded to a space. An upper-case scheme is taken too, and the host may be
    // empty or localhost but not another name.
    const Case cases[] = {
            {"/media/a.mov", "/media/a.mov"},
            {"/media/../a b.mov", "/media/../a b.mov"},
            {"file:///media/a%20b.mov", "/media/a b.mov"},
            {"FILE://localhost/media/a.mov", "/media/a.mov"},
            {"a.mov", nullptr},
            {"./a.mov", nullptr},
            {"../media/a.mov", nullptr},
            {"~/a.mov", nullptr},
            {"media/a.mov", nullptr},
            {"file:a.mov", nullptr},
            {"file://host/media/a.mov", nullptr},
            {"http://host/a.mov", nullptr},
    };
    for (const Case& c : cases) {
        const auto taken = PXPClipLoader::clipPathOfRequest(c.sent);
        // The message for a refused path reads the optional's value. That works because gtest
        // evaluates it only when the expectation fails, which is when a path was returned.
        if (c.taken)
            EXPECT_EQ(taken, std::filesystem::path(c.taken)) << c.sent;
        else
            EXPECT_FALSE(taken) << c.sent << " taken as " << taken->string();
    }
}

TEST(PXPClipLoaderTest, TheFirstAudioPathThatIsNotAbsoluteIsReported)
{
    // The number and the empty string are passed over rather than reported.
    const List fine{Value(std::string("/a.wav")), Value(std::string("file:///b.wav")),
                    Value(std::filesystem::path("/c.wav")), Value(7), Value(std::string())};
    EXPECT_FALSE(PXPClipLoader::unacceptedAudioPath(fine));
    EXPECT_FALSE(PXPClipLoader::unacceptedAudioPath(List{}));

    // Two relative entries follow the good ones; the answer is the first in list order, spelled as
    // it was sent.
    List mixed = fine;
    mixed.emplace_back(std::string("sound/a.wav"));
    mixed.emplace_back(std::filesystem::path("b.wav"));
    EXPECT_EQ(PXPClipLoader::unacceptedAudioPath(mixed), "sound/a.wav");
    EXPECT_EQ(PXPClipLoader::unacceptedAudioPath(List{Value(std::filesystem::path("b.wav"))}), "b.wav");
}

} // namespace
} // namespace pellix
