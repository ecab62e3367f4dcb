#include "app/PXPClipRecognizer.h"

#include "formats/HDFUtility.h"
#include "formats/engines/HDFPlatformMovie.h"
#include "support/RunFFmpeg.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <future>

namespace pellix {
namespace {

PXPClipRecognition recognised(const std::filesystem::path& clip)
{
    std::promise<PXPClipRecognition> done;
    PXPClipRecognizer::recognise(clip, Dictionary(),
                                 [&done](PXPClipRecognition found) { done.set_value(std::move(found)); });
    return done.get_future().get();
}

std::string nameOf(const HDFUtilityRef& utility)
{
    return utility ? utility->name() : std::string();
}

TEST(PXPClipRecognizer, AMovieThePlatformTakesIsProbedOnce)
{
    test::TempDir dir;
    const auto movie = dir.path() / "clip.mp4";
    const auto matroska = dir.path() / "clip.mkv";
    for (const auto& file : {movie, matroska})
        ASSERT_TRUE(test::runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-t", "0.4", "-c:v",
                                     "mpeg4", file.string()}));

    const uint64_t before = HDFPlatformMovie::headerProbeCount();
    const PXPClipRecognition found = recognised(movie);
    EXPECT_EQ(nameOf(found.formatUtility), "Apple");
    EXPECT_EQ(nameOf(found.coreUtility), "Apple");
    // The format search's answer stands for the core search: one header probe of the clip.
    EXPECT_EQ(HDFPlatformMovie::headerProbeCount() - before, 1u);

    // A file the platform refuses still gets its core utility from the core search.
    const PXPClipRecognition other = recognised(matroska);
    EXPECT_EQ(nameOf(other.coreUtility), "FFmpeg Utility");
}

} // namespace
} // namespace pellix
