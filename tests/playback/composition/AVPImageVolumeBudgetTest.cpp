// Picture sequences of very large pictures within the clip's frame byte budget: the process's
// peak resident memory stays under the budget plus 250 MiB while such a sequence plays, and a
// sequence whose single picture needs more than the budget is refused before any is decoded.
#include "../ImageVolumePipelineSupport.h"
#include "../PlaybackTestSupport.h"
#include "CompositionTestSupport.h"

#include "base/Log.h"
#include "media/io/AVMFrameByteBudget.h"
#include "media/model/AVMMutableComposition.h"
#include "playback/AVPPlaybackConstants.h"
#include "readers/image/AVPImageVolume.h"
#include "readers/image/AVPImageVolumeIOPipeline.h"
#include "readers/image/AVPImageVolumeVideoTrackReader.h"
#include "support/ImageSequenceFixtures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>

namespace pellix {
namespace {

using test::numberOf;
using test::ScratchFolder;

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kAllowance = 250 * kMiB;
// Sanitizer builds keep freed blocks in quarantine and shadow memory beside every block: their
// resident size says nothing of the pictures held.
#ifdef PELLIX_SANITIZER_BUILD
constexpr bool kResidentSizeTells = false;
#else
constexpr bool kResidentSizeTells = true;
#endif

// The process's peak resident memory (VmHWM).
uint64_t peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// The budget named through the environment for one test.
struct BudgetVariable {
    explicit BudgetVariable(uint64_t bytes)
    {
        setenv(kAVMClipFrameByteBudgetVariable, std::to_string(bytes).c_str(), 1);
    }
    ~BudgetVariable() { unsetenv(kAVMClipFrameByteBudgetVariable); }
};

// A flat grey 16-bit RGB PNG written row by row, so that even a very large one is made quickly
// and without holding the picture.
bool writeFlatPNG16(const std::filesystem::path& path, uint32_t width, uint32_t height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (file && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_compression_level(png, 1);
        png_set_filter(png, 0, PNG_FILTER_NONE);
        png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(size_t(width) * 6, 0x80);
        for (uint32_t y = 0; y < height; ++y) {
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    if (file) {
        std::fclose(file);
    }
    return written;
}

// `count` frames that are links to the few pictures made.
std::vector<std::filesystem::path> linkedFrames(const std::filesystem::path& folder,
                                                const std::vector<std::filesystem::path>& pictures, int count)
{
    std::vector<std::filesystem::path> frames;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.png", i);
        frames.push_back(folder / name);
        std::filesystem::create_symlink(pictures[size_t(i) % pictures.size()], frames.back());
    }
    return frames;
}

TEST(AVPImageVolumeBudgetTest, LargePicturesPlayWithinTheBudget)
{
    // 2000 x 2000 16-bit pictures: 64 MiB to decode one, 16 MiB each as shown.
    const uint64_t budget = 128 * kMiB;
    BudgetVariable variable(budget);
    ScratchFolder folder("budget");
    const auto pictures = folder.path() / "pictures";
    std::filesystem::create_directories(pictures);
    PELLIX_REQUIRE_FFMPEG(test::makeGreySequence(pictures, "p_%02d.png", 3, 2000, 2000, "rgb48be"));
    std::vector<std::filesystem::path> made;
    for (const auto& entry : std::filesystem::directory_iterator(pictures)) {
        made.push_back(entry.path());
    }
    auto volume = AVPImageVolume::imageVolumeAtURL(folder.path(), linkedFrames(folder.path(), made, 48));
    volume->setVideoFrameRate(0x70019); // 25 progressive
    const test::ImageVolumePipeline built = test::buildImageVolumePipeline(volume);
    ASSERT_TRUE(built.pipeline);
    const auto reader =
            std::dynamic_pointer_cast<AVPImageVolumeVideoTrackReader>(built.pipeline->trackReader());
    ASSERT_TRUE(reader);
    EXPECT_LE(reader->decoderWorkingSetBytes(), budget);

    auto player = AVPVideoFramePlayer::videoPlayerWithImageVolumeTrackPipeline(built.pipeline,
                                                                               volume->nativeSize());
    test::PlayerRig rig(built.pipeline, player, 48);
    rig.render->keepFrames = false;
    rig.start();
    rig.play();
    rig.playToTheEnd(48 * 4);
    EXPECT_EQ(numberOf(rig.render->last().frame), 47u);
    if (kResidentSizeTells) {
        EXPECT_LT(peakResidentBytes(), budget + kAllowance);
    }
}

TEST(AVPImageVolumeBudgetTest, APictureLargerThanTheBudgetIsRefused)
{
    // 11000 x 11000 16-bit pictures: more than the default budget to decode one.
    ScratchFolder folder("oversized");
    const auto picture = folder.path() / "picture.png";
    ASSERT_TRUE(writeFlatPNG16(picture, 11000, 11000));
    auto volume = AVPImageVolume::imageVolumeAtURL(folder.path(), linkedFrames(folder.path(), {picture}, 95));
    EXPECT_EQ(volume->nativeSize(), (Size{11000, 11000}));

    LogCapture log;
    auto player = AVPCompositionPlayer::unconfiguredPlayer();
    test::CompletionRecord record;
    player->asynchronuslyConfigurePlayerForImageVolume(volume, nullptr, {}, record.handler());
    EXPECT_FALSE(record.waitForAnswer());
    EXPECT_TRUE(log.contains("more than the clip's budget"));
    if (kResidentSizeTells) {
        EXPECT_LT(peakResidentBytes(), AVMClipFrameByteBudget() + kAllowance);
    }
}

} // namespace
} // namespace pellix
