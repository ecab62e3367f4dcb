/*
 * Drives the accelerated decoding wrappers against fake decoder libraries, from the state where
 * nothing is bound to finished pictures. The fixture loads one variant before each test, and tests
 * that need the GPU groups load another with the options that bind them. Devices exist only once a
 * test pretends them, so the same calls can be checked without and with hardware. Asynchronous
 * decodes report through a callback that finds the shared completion list through a pointer
 * carried in the job. The fake writes the frame number into the first pixel, which ties each
 * output buffer to the frame its job asked for.
 */
#include "FakeR3D.h"
#include "readers/r3dsdk/AsyncDecoder.h"
#include "readers/r3dsdk/Clip.h"
#include "readers/r3dsdk/Metadata.h"
#include "readers/r3dsdk/R3DApiGroups.h"
#include "readers/r3dsdk/R3DDecoder.h"
#include "readers/r3dsdk/R3DDecoderOptions.h"
#include "readers/r3dsdk/R3DSDK.h"
#include "readers/r3dsdk/REDCL.h"
#include "readers/r3dsdk/REDCuda.h"
#include "readers/r3dsdk/RedRocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace pellix::R3DSDK {
namespace {

using test::FakeR3D;
using test::FakeR3DClip;

// Completions arriving on the library's threads, remembered with the job each one named.
using Completion = std::pair<const void*, int>;

// The lock guards the list, since completions are added on the library's threads while the test
// thread waits.
struct Completions {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Completion> seen;

    void add(const void* job, int status)
    {
        const std::lock_guard<std::mutex> hold(lock);
        seen.emplace_back(job, status);
        changed.notify_all();
    }
    // Returns a copy of what has arrived, which may be fewer than asked for once ten seconds pass,
    // so callers check the size before using the entries.
    std::vector<Completion> waitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        // The condition is tested before sleeping, so completions that arrived before this call
        // are counted and not waited for again.
        changed.wait_for(hold, std::chrono::seconds(10), [&] { return seen.size() >= count; });
        return seen;
    }
};

class R3DAcceleratedTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(initialize("ok"), ISInitializeOK); }
    // The device count lives in the loaded library, not in the fixture, so it would carry over
    // into later tests. It is cleared first because setDevices only reaches a library that is
    // still loaded; after FinalizeSdk it may find none and does nothing. The second step puts back
    // the plain variant with no optional groups.
    void TearDown() override
    {
        FakeR3D::setDevices(FakeR3D::library(variant_), 0);
        InitializeSdk(FakeR3D::variantFolder("ok").c_str(), 0);
    }
    int initialize(const std::string& variant, uint32_t options = 0)
    {
        // Remembered before the load, so that pretendDevices and TearDown address the variant that
        // was last asked for.
        variant_ = variant;
        return InitializeSdk(FakeR3D::variantFolder(variant).c_str(), options);
    }
    void pretendDevices(size_t count) { FakeR3D::setDevices(FakeR3D::library(variant_), count); }
    std::string clipPath() { return dir.write("clip.R3D", FakeR3DClip{}.text()).string(); }

    test::TempDir dir;
    Completions completions;
    std::string variant_;
};

TEST_F(R3DAcceleratedTest, UnboundGroupsAnswerNotAvailableWithoutCallingTheLibrary)
{
    // Initialised with options 0: the CUDA, OpenCL and GPU-decoder groups are not bound.
    EXT_CUDA_API cuda;
    EXT_OCLAPI_1_1 openCL;
    REDCuda cudaDebayer(cuda);
    REDCL clDebayer(openCL, "");
    // An arbitrary marker: it must still be 7 after the refused call, which shows that the error
    // is not written when the group is not bound.
    int error = 7;
    EXPECT_FALSE(cudaDebayer.available());
    EXPECT_FALSE(clDebayer.available());
    EXPECT_EQ(cudaDebayer.createDebayerJob(), nullptr);
    EXPECT_EQ(clDebayer.checkCompatibility(nullptr, nullptr, error), kAcceleratedNotAvailable);
    EXPECT_EQ(error, 7);
    EXPECT_EQ(DebayerOpenCLJob::ResultFrameSize(nullptr), 0u);

    // A deliberately non-null pointer that is never dereferenced: CreateOptions has to overwrite
    // it with null even when it refuses.
    R3DDecoderOptions* options = reinterpret_cast<R3DDecoderOptions*>(&error);
    EXPECT_EQ(R3DDecoderOptions::CreateOptions(&options), kAcceleratedNotAvailable);
    EXPECT_EQ(options, nullptr);
    // One entry is put in beforehand, so a refused listing that cleared or extended the list would
    // be noticed.
    std::vector<OpenCLDeviceInfo> devices(1);
    EXPECT_EQ(R3DDecoderOptions::GetOpenCLDeviceList(devices), kAcceleratedNotAvailable);
    EXPECT_EQ(devices.size(), 1u);
    R3DDecoder* decoder = nullptr;
    EXPECT_EQ(R3DDecoder::CreateDecoder(options, &decoder), kAcceleratedNotAvailable);
    EXPECT_EQ(decoder, nullptr);

    // Without any decoder library nothing is bound at all, and still nothing crashes.
    FinalizeSdk();
    AsyncDecoder async;
    AsyncDecompressJob job;
    EXPECT_EQ(async.Open(2), kAcceleratedNotAvailable);
    EXPECT_EQ(async.DecodeForGpuSdk(job), kAcceleratedNotAvailable);
    EXPECT_EQ(RedRocket::RocketsAvailable(), 0u);
    EXPECT_EQ(RocketInfo().minimumDriver.a, 0u);
}

TEST_F(R3DAcceleratedTest, AsynchronousDecodesCompleteWithTheCallersJob)
{
    Clip clip(clipPath().c_str());
    Metadata metadata;
    AsyncDecoder decoder;
    EXPECT_EQ(AsyncDecoder::ThreadsAvailable(), 4u);
    std::vector<AsyncDecompressJob> jobs(3);
    // Half of 64 by 32 is 32 by 16, at four bytes a pixel: 2048 bytes, the size
    // GetSizeBufferNeeded must also give.
    std::vector<std::vector<uint8_t>> pictures(jobs.size(), std::vector<uint8_t>(32 * 16 * 4));
    // Not opened yet: refused, and no completion follows.
    jobs[0].clip = &clip;
    // The lambda captures nothing, so the list it reports to travels in privateData. That is
    // assigned only in the loop below, which is why the refused submission must not call back.
    jobs[0].callback = [](AsyncDecompressJob* job, DecodeStatus status) {
        static_cast<Completions*>(job->privateData)->add(job, status);
    };
    EXPECT_EQ(decoder.DecodeForGpuSdk(jobs[0]), 11);
    ASSERT_EQ(decoder.Open(2), 0);
    for (size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].clip = &clip;
        // Only the middle job brings metadata, so submissions with and without it are both
        // covered.
        jobs[i].metadata = i == 1 ? &metadata : nullptr;
        jobs[i].videoFrameNo = 2 * i + 1;
        jobs[i].mode = DECODE_HALF_RES_GOOD;
        jobs[i].pixelType = PixelType_8Bit_BGRA_Interleaved;
        jobs[i].outputBuffer = pictures[i].data();
        jobs[i].outputBufferSize = pictures[i].size();
        jobs[i].callback = jobs[0].callback;
        jobs[i].privateData = &completions;
        ASSERT_EQ(decoder.DecodeForGpuSdk(jobs[i]), DSDecodeOK);
    }
    EXPECT_EQ(decoder.GetSizeBufferNeeded(jobs[0]), pictures[0].size());
    // A frame past the end is refused at submission; its copy does not outlive the call (ASan).
    AsyncDecompressJob late = jobs[0];
    late.videoFrameNo = 12;
    EXPECT_EQ(decoder.DecodeForGpuSdk(late), 2);

    const auto seen = completions.waitFor(jobs.size());
    ASSERT_EQ(seen.size(), jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        // With two decoding threads the order of completion is open, so each job is searched for.
        // The address must be that of the caller's own job, so the vector may not be resized while
        // decodes are pending.
        EXPECT_NE(std::find(seen.begin(), seen.end(), Completion(&jobs[i], 0)), seen.end());
        EXPECT_EQ(pictures[i][0], 2 * i + 1) << "the first pixel's blue carries the frame";
    }
    EXPECT_EQ(decoder.Close(), 0);
}

TEST_F(R3DAcceleratedTest, CardBatchesCompleteEveryJob)
{
    Clip clip(clipPath().c_str());
    Metadata metadata;
    RedRocket card;
    RocketInfo info;
    EXPECT_EQ((std::array<uint32_t, 4>{info.minimumDriver.a, info.minimumDriver.b, info.minimumDriver.c,
                                       info.minimumDriver.d}),
              (std::array<uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(info.minimumXFirmware.a, 255u);
    EXPECT_EQ(info.minimumXFirmware.d, 1u);
    // No card here until the fake pretends one.
    EXPECT_EQ(RedRocket::RocketsAvailable(), 0u);
    // Opening fails while no card is present, and an unopened card supports no clip.
    EXPECT_NE(card.Open(0, info), 0);
    EXPECT_FALSE(card.DecodeSupportedForClip(clip));
    pretendDevices(1);
    ASSERT_EQ(RedRocket::RocketsAvailable(), 1u);
    ASSERT_EQ(RedRocket::GetRocketInfo(0, info), 0);
    EXPECT_STREQ(info.serial, "FAKE-CARD-0");
    ASSERT_EQ(card.Open(0, info), 0);
    EXPECT_TRUE(card.DecodeSupportedForClip(clip));
    size_t width = 100;
    // 100 is rounded up to 112, the next multiple of 16.
    RedRocket::AlignOutputWidth(width, PixelType_8Bit_BGRA_Interleaved, false);
    EXPECT_EQ(width, 112u);

    std::vector<RocketDecodeJob> jobs(3);
    // Full size with three 16-bit channels: 64 * 32 * 6 = 12288 bytes for each picture.
    std::vector<std::vector<uint8_t>> pictures(jobs.size(), std::vector<uint8_t>(64 * 32 * 6));
    for (size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].clip = &clip;
        jobs[i].metadata = &metadata;
        jobs[i].videoFrameNo = i + 4;
        jobs[i].mode = DECODE_FULL_RES_PREMIUM;
        jobs[i].pixelType = PixelType_16Bit_RGB_Interleaved;
        jobs[i].outputBuffer = pictures[i].data();
        jobs[i].outputBufferSize = pictures[i].size();
        jobs[i].callerData = &completions;
        jobs[i].callback = [](RocketDecodeJob* job, RedRocketStatus status) {
            static_cast<Completions*>(job->callerData)->add(job, status);
        };
    }
    ASSERT_EQ(card.Decode(jobs.data(), jobs.size()), RRStatusOK);
    const auto seen = completions.waitFor(jobs.size());
    ASSERT_EQ(seen.size(), jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        // Unlike the threaded decoder above, the card must report the batch in the order of
        // submission.
        EXPECT_EQ(seen[i], Completion(&jobs[i], 0));
        uint16_t red = 0;
        std::memcpy(&red, pictures[i].data(), 2);
        // The 8-bit frame number fills both bytes of the channel: frame 4 gives 4 * 257 = 1028.
        EXPECT_EQ(red, (i + 4) * 257);
    }
    EXPECT_EQ(card.Close(), 0);
    // A closed card refuses the batch; no completion and no copy is left behind (ASan).
    EXPECT_EQ(card.Decode(jobs.data(), jobs.size()), 11);
}

TEST_F(R3DAcceleratedTest, GpuDecoderFindsDevicesAndDecodesOnTheChosenOne)
{
    // Replaces the variant SetUp loaded; the three options bind the groups that stay unavailable
    // with options 0.
    ASSERT_EQ(initialize("gpu", OPTION_RED_CUDA | OPTION_RED_OPENCL | OPTION_RED_DECODER), ISInitializeOK);
    EXPECT_TRUE(g_dl_REDCL().Loaded() && g_dl_REDCuda().Loaded() && g_dl_R3DDecoder().Loaded());
    Clip clip(clipPath().c_str());
    R3DDecoderOptions* options = nullptr;
    ASSERT_EQ(R3DDecoderOptions::CreateOptions(&options), 0);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->setDecompressionThreadCount(2), 0);
    EXPECT_EQ(options->setGPUMemoryPoolSize(64), 0);
    EXPECT_NE(options->setScratchFolder("relative"), 0);
    EXPECT_EQ(options->setScratchFolder(dir.path().string()), 0);

    // No device: the lists stay as they were and no decoder can be made.
    std::vector<OpenCLDeviceInfo> openCL(1);
    std::vector<CudaDeviceInfo> cuda;
    EXPECT_EQ(R3DDecoderOptions::GetOpenCLDeviceList(openCL), 0);
    EXPECT_EQ(openCL.size(), 1u);
    R3DDecoder* decoder = nullptr;
    EXPECT_NE(R3DDecoder::CreateDecoder(options, &decoder), 0);
    EXPECT_EQ(decoder, nullptr);
    EXPECT_NE(options->useDevice(openCL[0]), 0);

    pretendDevices(2);
    ASSERT_EQ(R3DDecoderOptions::GetOpenCLDeviceList(openCL), 0);
    ASSERT_EQ(R3DDecoderOptions::GetCudaDeviceList(cuda), 0);
    // Found devices are appended: the placeholder plus two makes three, so index 2 is the second
    // GPU. The CUDA list began empty and holds just the two.
    ASSERT_EQ(openCL.size(), 3u);
    ASSERT_EQ(cuda.size(), 2u);
    EXPECT_STREQ(openCL[2].deviceName, "FAKE GPU 1");
    EXPECT_STREQ(cuda[0].name, "FAKE GPU 0");
    EXPECT_EQ(options->useDevice(cuda[1]), 0);
    ASSERT_EQ(R3DDecoder::CreateDecoder(options, &decoder), 0);
    ASSERT_NE(decoder, nullptr);

    R3DDecodeJob* job = nullptr;
    ASSERT_EQ(R3DDecoder::CreateDecodeJob(&job), 0);
    std::vector<uint8_t> picture(64 * 32 * 6);
    job->clip = clip.handle();
    job->videoFrameNo = 9;
    job->outputBuffer = picture.data();
    job->outputBufferSize = picture.size();
    // This decode is synchronous: the picture is read right after it returns, with no completion
    // to wait for.
    EXPECT_EQ(decoder->decode(job), 0);
    uint16_t red = 0;
    std::memcpy(&red, picture.data(), 2);
    EXPECT_EQ(red, 9 * 257);
    // Job, decoder and options come from separate create calls as raw pointers, so each needs its
    // own release.
    R3DDecoder::ReleaseDecodeJob(job);
    R3DDecoder::ReleaseDecoder(decoder);
    R3DDecoderOptions::ReleaseOptions(options);
}

TEST_F(R3DAcceleratedTest, DebayersProcessOnlyOnADevice)
{
    ASSERT_EQ(initialize("gpu", OPTION_RED_CUDA | OPTION_RED_OPENCL), ISInitializeOK);
    EXT_OCLAPI_1_1 api;
    REDCL debayer(api, "kernels");
    ASSERT_TRUE(debayer.available());
    DebayerOpenCLJob* job = debayer.createDebayerJob();
    ASSERT_NE(job, nullptr);
    job->outputSize = 4096;
    EXPECT_EQ(DebayerOpenCLJob::ResultFrameSize(job), 4096u);
    int error = 0;
    // Here the group is bound but no device exists, so the call reaches the library and sets the
    // error, unlike the unbound case, which leaves it untouched.
    EXPECT_NE(debayer.checkCompatibility(nullptr, nullptr, error), 0);
    EXPECT_NE(error, 0);
    pretendDevices(1);
    EXPECT_EQ(debayer.processAsync(nullptr, nullptr, job, error), 0);
    // The job is completed before it is released, since processAsync only starts the work.
    job->completeAsync();
    debayer.releaseDebayerJob(job);
    // An API table of the wrong size gets no debayer.
    EXT_CUDA_API cuda;
    // The CUDA group is bound in this test, so it is the altered size alone that makes the debayer
    // unavailable.
    cuda.size = 8;
    EXPECT_FALSE(REDCuda(cuda).available());
}

TEST(R3DRecords, VideoOutFormatNamesKeepRoomForTheTerminator)
{
    // Ten letters are cut to seven, so the stored name still ends in a terminator.
    const VideoOutFormat format(OutputChannelNone, VideoOutPixelType{}, 1920, 1080, 24, "ABCDEFGHIJ", true,
                                false, 1, 2);
    EXPECT_STREQ(format.name, "ABCDEFG");
    EXPECT_EQ(VideoOutFormat().outputChannel, -1);
}

} // namespace
} // namespace pellix::R3DSDK
