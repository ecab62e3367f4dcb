#include "base/Log.h"
#include "base/PixelBuffer.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMOptionKeys.h"
#include "media/pixels/AVMPixelFormat.h"
#include "readers/r3dsdk/R3DSDK.h"
#include "readers/r3dsdk/VideoDecodeJob.h"
#include "readers/red/REDDecodeQueue.h"
#include "readers/r3dsdk/FakeR3D.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <limits>
#include <thread>

namespace pellix {
namespace {

using test::FakeR3D;
using test::FakeR3DClip;

// The counters live inside the library, so they say something about a queue just while the ok
// variant is the one loaded.
long fakeCounter(const char* name)
{
    return FakeR3D::counter(FakeR3D::library("ok"), name);
}

// Puts the pixel together byte by byte, so the result does not depend on the byte order of the
// machine: FF 00 01 03 in memory gives 0xFF000103. The address is used between lock and unlock,
// and rows are found through bytesPerRow because they may be longer than 4 x width.
uint32_t argbAt(const std::shared_ptr<AVMImage>& image, size_t x, size_t y)
{
    PixelBuffer& buffer = **image->addressOfPixelBuffer();
    buffer.lockBaseAddress();
    const auto* p = static_cast<const uint8_t*>(buffer.baseAddress()) + y * buffer.bytesPerRow() + 4 * x;
    const uint32_t value = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    buffer.unlockBaseAddress();
    return value;
}

// Turns the asynchronous call into a blocking one. The callback must come exactly once, even with
// no frames: without it this would wait forever, and a second set_value would throw.
REDDecodeQueue::DecodedFrames decodeAndWait(REDDecodeQueue& queue, std::vector<uint64_t> indexes)
{
    std::promise<REDDecodeQueue::DecodedFrames> done;
    auto result = done.get_future();
    queue.asynchronuslyDecodeFramesAtIndexes(
            std::move(indexes), [&done](REDDecodeQueue::DecodedFrames frames) { done.set_value(frames); });
    // A timeout is recorded but does not leave the function. get() goes on waiting, so the promise
    // cannot be destroyed while the callback may still use it.
    EXPECT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return result.get();
}

class REDDecodeQueueTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(REDDecodeQueue::decoderAvailable()); }
    std::filesystem::path clip(const FakeR3DClip& fake = {},
                               const std::string& name = "A001_C001_0101AB_001.R3D")
    {
        return dir.write(name, fake.text());
    }
    test::TempDir dir;
};

// A request goes down to the nearest power of two from 1 to 16: 100 gives 16, 15 gives 8, 3 gives
// 2 and 0 gives 1. Scales 4 and above use the GOOD modes, 2 and 1 the PREMIUM ones.
TEST_F(REDDecodeQueueTest, ScaleRequestsPickScaleAndMode)
{
    // No clip is needed to choose a scale; the load status just says that none was given.
    REDDecodeQueue queue;
    const std::pair<uint64_t, std::pair<uint64_t, uint32_t>> cases[] = {
            {100, {16, R3DSDK::DECODE_SIXTEENTH_RES_GOOD}}, {16, {16, R3DSDK::DECODE_SIXTEENTH_RES_GOOD}},
            {15, {8, R3DSDK::DECODE_EIGHT_RES_GOOD}},       {4, {4, R3DSDK::DECODE_QUARTER_RES_GOOD}},
            {3, {2, R3DSDK::DECODE_HALF_RES_PREMIUM}},      {0, {1, R3DSDK::DECODE_FULL_RES_PREMIUM}},
    };
    for (const auto& [request, expected] : cases) {
        queue.updateDecodeQueueScaleFactor(request);
        EXPECT_EQ(queue.scaleFactor(), expected.first) << request;
        EXPECT_EQ(queue.decodeMode(), expected.second) << request;
    }
    EXPECT_EQ(queue.clipLoadStatus(), kREDClipNotGiven);
}

TEST_F(REDDecodeQueueTest, OptionsChooseTheScale)
{
    FakeR3DClip wide;
    wide.width = 4096;
    wide.height = 2160;
    const auto file = clip(wide);
    struct Case {
        Dictionary options;
        uint64_t scale;
    };
    // Wanted dimensions pick the smallest picture that still covers them. 4096 x 2160 over 4 is
    // exactly 1024 x 540; for 1000 x 600 that is too low, so 2 is taken; for 5000 x 3000 even full
    // size is too small and 1 is the best there is. The decode mode setting wins over the scale
    // factor next to it, and without options the scale is 8.
    const Case cases[] = {
            {Dictionary{{kREDDecodeModeConfigurationKey, Value(int64_t(1))},
                        {kAVMScaleFactorKey, Value(1.0)}},
             8},
            {Dictionary{{kAVMDesiredOutputDimensionsValue, Value(Size{1024, 540})}}, 4},
            {Dictionary{{kAVMDesiredOutputDimensionsValue, Value(Size{1000, 600})}}, 2},
            {Dictionary{{kAVMDesiredOutputDimensionsValue, Value(Size{5000, 3000})}}, 1},
            {Dictionary{{kAVMScaleFactorKey, Value(0.5)}}, 1},
            {Dictionary{{kAVMScaleFactorKey, Value(2.0)}}, 2},
            {Dictionary{}, 8},
    };
    for (const auto& c : cases) {
        const auto queue = REDDecodeQueue::decodeQueueForRedFileAtURL(file, &c.options);
        ASSERT_TRUE(queue);
        EXPECT_EQ(queue->scaleFactor(), c.scale);
        const uint64_t width = 4096 / c.scale, height = 2160 / c.scale;
        EXPECT_EQ(queue->decodedVideoDimensions(), (Size{double(width), double(height)}));
    }
}

TEST_F(REDDecodeQueueTest, FramesComeBackInOrderInEveryMode)
{
    FakeR3DClip fake;
    // Even at scale 16 this leaves 8 x 4 pixels, so both points read below, (1, 0) and (0, 3),
    // exist in every mode.
    fake.width = 128;
    fake.height = 64;
    const auto queue = REDDecodeQueue::decodeQueueForRedFileAtURL(clip(fake));
    ASSERT_TRUE(queue);
    for (const uint64_t request : {1, 2, 4, 8, 16}) {
        queue->updateDecodeQueueScaleFactor(request);
        const auto frames = decodeAndWait(*queue, {3, 1, 2, 40});
        // Asks the library which mode it was really called with, not just what the queue says.
        EXPECT_EQ(uint32_t(fakeCounter("FakeR3D_LastDecodeMode")), queue->decodeMode());
        ASSERT_EQ(frames.size(), 3u) << "frame 40 is past the end and missing";
        for (const auto& [index, image] : frames) {
            ASSERT_TRUE(image);
            const auto* buffer = image->addressOfPixelBuffer()->get();
            EXPECT_EQ(buffer->width(), 128 / request);
            EXPECT_EQ(buffer->pixelFormatType(), kAVMFourCC_32ARGB);
            // Opaque alpha, then R = y, G = x, B = the frame index.
            EXPECT_EQ(argbAt(image, 1, 0), 0xFF000100u | index);
            EXPECT_EQ(argbAt(image, 0, 3), 0xFF030000u | index);
        }
    }
}

TEST_F(REDDecodeQueueTest, CancelledQueuesDecodeNothing)
{
    const auto queue = REDDecodeQueue::decodeQueueForRedFileAtURL(clip());
    ASSERT_TRUE(queue);
    const long before = fakeCounter("FakeR3D_DecodeCount");
    queue->setCancelDecoding(true);
    // A cancelled request still calls back, with no frames; otherwise the helper would time out.
    EXPECT_TRUE(decodeAndWait(*queue, {0, 1}).empty());
    EXPECT_EQ(fakeCounter("FakeR3D_DecodeCount"), before);
    EXPECT_EQ(queue->decodedFrameAtIndex(0), nullptr);
}

TEST_F(REDDecodeQueueTest, CancellingWhileDecodingStopsAfterTheRunningFrame)
{
    FakeR3DClip slow;
    // At 100 ms a frame, six frames take long enough for the cancel to arrive in the middle of the
    // work.
    slow.decodeMilliseconds = 100;
    const auto queue = REDDecodeQueue::decodeQueueForRedFileAtURL(clip(slow));
    ASSERT_TRUE(queue);
    std::promise<size_t> done;
    queue->asynchronuslyDecodeFramesAtIndexes(
            {0, 1, 2, 3, 4, 5}, [&done](REDDecodeQueue::DecodedFrames f) { done.set_value(f.size()); });
    // The deadline keeps a queue that never starts from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!queue->activelyDecoding() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    queue->setCancelDecoding(true);
    while (queue->activelyDecoding()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Once the queue says it is idle, no decode may still be running inside the library.
    EXPECT_EQ(fakeCounter("FakeR3D_ActiveDecodes"), 0);
    // A frame in progress is allowed to finish, and one may have been completed before the cancel,
    // so up to two of the six are accepted.
    EXPECT_LE(done.get_future().get(), 2u);
}

TEST_F(REDDecodeQueueTest, SynchronousDecodesNeedAConverter)
{
    const Dictionary deep{{kAVMFormatTypeKey, Value(int64_t(kAVMFourCC_y416))}};
    // Creating the queue succeeds with a format that has no converter; it is the synchronous
    // decode that gives null. Choosing 32ARGB afterwards is enough to make the same queue work.
    const auto queue = REDDecodeQueue::decodeQueueForRedFileAtURL(clip(), &deep);
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->decodedPixelFormat(), kAVMFourCC_y416);
    EXPECT_EQ(queue->pixelConverter(), nullptr);
    EXPECT_EQ(queue->decodedFrameAtIndex(0), nullptr);
    queue->setDecodedPixelFormat(kAVMFourCC_32ARGB);
    const auto image = queue->decodedFrameAtIndex(2);
    ASSERT_TRUE(image);
    // Alpha is masked out; at the origin red and green are 0, which leaves the frame index 2.
    EXPECT_EQ(argbAt(image, 0, 0) & 0x00FFFFFFu, 2u);
}

TEST_F(REDDecodeQueueTest, ClipQuestions)
{
    FakeR3DClip fake;
    fake.timecode.clear();
    const auto lower = clip(fake, "lower.r3d");
    EXPECT_TRUE(REDDecodeQueue::canLoadClipFileAtURL(lower));
    // The two checks differ on case: lower.r3d can be loaded, yet the check on the path alone
    // refuses it.
    EXPECT_FALSE(REDDecodeQueue::clipFileCanBeLoadedFromFilePath(lower));
    EXPECT_EQ(REDDecodeQueue::textualTimecodeForR3DFileAtURL(lower), std::nullopt);
    EXPECT_EQ(REDDecodeQueue::uuidForR3DFileAtURL(lower), fake.uuid);
    EXPECT_EQ(REDDecodeQueue::nativeDimensionsForR3DFile(lower), (Size{64, 32}));
    EXPECT_NEAR(REDDecodeQueue::videoFrameRateForR3DFile(lower), 23.976, 1e-4);
    EXPECT_EQ(REDDecodeQueue::videoFramesInR3DFileAtURL(lower), 12u);
    EXPECT_FALSE(REDDecodeQueue::clipFileAtURLHasAudio(lower));

    const auto upper = clip({}, "UPPER.R3D");
    EXPECT_TRUE(REDDecodeQueue::clipFileCanBeLoadedFromFilePath(upper));
    EXPECT_EQ(REDDecodeQueue::extractStartTimecodeFromR3DFile(upper), "01:00:00:00");

    const auto movie = dir.write("movie.R3D", "not a clip");
    const auto renamed = clip({}, "clip.mov");
    // Three ways to fail: the right extension with wrong content, a real clip under another
    // extension, and no file at all.
    for (const auto& bad : {movie, renamed, dir.path() / "missing.R3D"}) {
        SCOPED_TRACE(bad.string());
        EXPECT_FALSE(REDDecodeQueue::canLoadClipFileAtURL(bad));
        EXPECT_EQ(REDDecodeQueue::videoFrameRateForR3DFile(bad), 0.0);
        EXPECT_EQ(REDDecodeQueue::nativeDimensionsForR3DFile(bad), Size{});
        EXPECT_EQ(REDDecodeQueue::uuidForR3DFileAtURL(bad), std::nullopt);
    }
    // For a file that is no clip the frame count is the largest signed 64-bit number, not 0, so
    // callers must not use it as a loop limit without checking the clip first.
    EXPECT_EQ(REDDecodeQueue::videoFramesInR3DFileAtURL(movie),
              uint64_t(std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(REDDecodeQueue::decodeQueueForRedFileAtURL(movie), nullptr);
}

// A decoder that reports a picture no buffer could hold (4 x width x height wrapping around to a
// few bytes) gets no decode call: the clip is refused with one log line.
TEST_F(REDDecodeQueueTest, PictureSizesBeyondAnyBufferAreRefused)
{
    // The first two overflow: 2^62 x 2^62 x 4 and 2^63 x 2 x 4 both wrap to 0 in 64 bits. 65536 x
    // 16 needs just 4 MiB but has a very long side, 16000 x 16000 makes 256 million pixels without
    // wrapping, and a width of 0 leaves no picture.
    const std::pair<const char*, const char*> sizes[] = {{"4611686018427387904", "4611686018427387904"},
                                                         {"9223372036854775808", "2"},
                                                         {"65536", "16"},
                                                         {"16000", "16000"},
                                                         {"0", "32"}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::string(width) + "x" + height);
        std::string text = FakeR3DClip{}.text();
        // The lengths 8 and 9 are those of the replaced texts. This relies on the default clip
        // being 64 x 32: if the text were not found, replace would throw.
        text.replace(text.find("width 64"), 8, std::string("width ") + width);
        text.replace(text.find("height 32"), 9, std::string("height ") + height);
        const auto file = dir.write("huge.R3D", text);
        LogCapture log;
        EXPECT_EQ(REDDecodeQueue::decodeQueueForRedFileAtURL(file), nullptr);
        EXPECT_TRUE(log.contains("is out of range"));
        EXPECT_EQ(REDDecodeQueue::nativeDimensionsForR3DFile(file), Size{});
        const Dictionary full{{kAVMScaleFactorKey, Value(0.0)}, {kAVMFormatTypeKey, Value(int64_t(32))}};
        // The factory gives null for such a clip, so the queue is built directly to read its load
        // status and to show that decode requests on it still end, with nothing.
        const auto queue = std::make_shared<REDDecodeQueue>(file, &full);
        EXPECT_EQ(queue->clipLoadStatus(), kREDClipPictureTooLarge);
        EXPECT_TRUE(decodeAndWait(*queue, {0}).empty());
        EXPECT_EQ(queue->decodedFrameAtIndex(0), nullptr);
    }
}

TEST_F(REDDecodeQueueTest, AudioIsWrittenAsSunAudio)
{
    FakeR3DClip fake;
    fake.audioBlocks = 2;
    fake.blockSize = 1000;
    const auto file = clip(fake);
    ASSERT_TRUE(REDDecodeQueue::clipFileAtURLHasAudio(file));
    const auto output = dir.path() / "audio.snd";
    ASSERT_TRUE(REDDecodeQueue::extractAudioFromR3DFileAtURL(file, output));
    std::ifstream in(output, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), {});
    // The 28-byte header is followed by two blocks of 1000 bytes.
    ASSERT_EQ(data.size(), 28u + 2000u);
    // The length is passed because the header contains zero bytes, and the string would otherwise
    // end at the first of them.
    const std::string header("\x2E\x73\x6E\x64\x00\x00\x00\x1C\xFF\xFF\xFF\xFF\x00\x00\x00\x05\x00\x00\xBB"
                             "\x80\x00\x00\x00\x02\x00\x00\x00\x00",
                             28);
    EXPECT_EQ(data.substr(0, 28), header);
    EXPECT_EQ(data[28], 1);
    // The first block is filled from byte 28 and the second from byte 1028, so the blocks follow
    // each other in order without a gap.
    EXPECT_EQ(data[28 + 1000], 2);
    EXPECT_FALSE(
            REDDecodeQueue::extractAudioFromR3DFileAtURL(clip({}, "silent.R3D"), dir.path() / "none.snd"));
}

TEST_F(REDDecodeQueueTest, WithoutTheDecoderNothingLoads)
{
    const auto file = clip();
    // The clip file is already written and valid, so the failures below come from the unloaded
    // decoder alone.
    R3DSDK::FinalizeSdk();
    EXPECT_FALSE(REDDecodeQueue::canLoadClipFileAtURL(file));
    EXPECT_EQ(REDDecodeQueue::decodeQueueForRedFileAtURL(file), nullptr);
    EXPECT_EQ(REDDecodeQueue::textualTimecodeForR3DFileAtURL(file), std::nullopt);
    // Built directly because the factory returns null here. The queue has to stay usable without a
    // decoder: no frames, and an empty answer to a request.
    const auto queue = std::make_shared<REDDecodeQueue>(file, nullptr);
    EXPECT_NE(queue->clipLoadStatus(), 0);
    EXPECT_EQ(queue->totalClipFrames(), 0u);
    EXPECT_TRUE(decodeAndWait(*queue, {0}).empty());
    // The decoder stays unloaded for the whole process until this call, and the fixture requires
    // one before each test.
    R3DSDK::InitializeSdk(REDDecodeQueue::decoderFolder().c_str(), 0);
}

} // namespace
} // namespace pellix
