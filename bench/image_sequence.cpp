// Decoding speed of the image-sequence reader: a whole picture folder read through its decode
// queues into 32-bit ARGB frames, as frames per second; and the same folder played through the
// composition player on real time at 24 frames per second (frames shown, dropped, late buffering
// pauses). The folders come from the environment (PELLIX_BENCH_JPEG_SEQUENCE,
// PELLIX_BENCH_DPX_SEQUENCE); bench/compare_ffmpeg_image_sequence.sh makes them and runs ffmpeg
// beside this.
#include "BenchClips.h"
#include "PresentationHarness.h"
#include "base/DirectoryListing.h"
#include "media/time/AVMFrameRate.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "base/Object.h"
#include "CountingFrameDelegate.h"
#include "media/io/AVMOptionKeys.h"
#include "playback/AVPPlaybackConstants.h"
#include "readers/image/AVPImageVolume.h"
#include "readers/image/AVPImageVolumeVideoTrackReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace pellix {
namespace {

using bench::CountingFrameDelegate;

// Runs one full decode of the folder per iteration, each with a fresh delegate and reader. The
// clock covers only the request for frames and the wait for them; the listing, the volume and the
// reader's configuration stay outside it.
void readWholeSequence(benchmark::State& state, const char* variable)
{
    const char* folder = std::getenv(variable);
    if (!folder) {
        state.SkipWithError("sequence folder not set in the environment");
        return;
    }
    std::error_code error;
    const auto files = sortedDirectoryListing(folder, error);
    // Only an empty list stops the run here; the error code itself is not looked at.
    if (files.empty()) {
        state.SkipWithError("empty sequence folder");
        return;
    }
    const auto volume = AVPImageVolume::imageVolumeAtURL(folder, files);
    Dictionary options;
    options.set(kAVPImageVolumeObjectKey, std::static_pointer_cast<Object>(volume));
    // The cast makes the stored value a uint64_t, where the bare literal would go in as an int.
    options.set(kAVMFormatTypeKey, uint64_t(32));
    uint64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto delegate = std::make_shared<CountingFrameDelegate>(files.size());
        auto reader = std::make_shared<AVPImageVolumeVideoTrackReader>(nullptr, delegate);
        // Delegate and reader refer to each other, so this half of the link has to wait until the
        // reader exists. It is set before the first request, so the delegate already knows its
        // reader when frames arrive.
        delegate->reader = reader;
        reader->configureReaderWithVolumeAtURL(folder, &options, nullptr);
        const auto start = std::chrono::steady_clock::now();
        reader->readNextDataSegment();
        frames = delegate->wait();
        const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The benchmarks are registered with UseManualTime, so the reported time is this value and
        // the setup above it does not count.
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    state.counters["frames"] = double(frames);
    // frames holds the count of the last pass while seconds sums all passes, hence the
    // multiplication by the iterations. With 240 frames, 3 iterations and 6 s in total this gives
    // 240 * 3 / 6 = 120 fps. It relies on every pass delivering the same number of frames.
    state.counters["fps"] = seconds > 0 ? double(frames) * double(state.iterations()) / seconds : 0;
}

// Plays the folder from its first frame to its end at 24 frames per second.
void playWholeSequence(benchmark::State& state, const char* variable)
{
    const char* folder = std::getenv(variable);
    std::error_code error;
    // The test on folder keeps a null pointer from getenv out of the listing; an unset variable
    // and an empty folder then end in the same skip.
    const auto files = folder ? sortedDirectoryListing(folder, error) : std::vector<std::filesystem::path>{};
    if (files.empty()) {
        state.SkipWithError("sequence folder not set in the environment, or empty");
        return;
    }
    for (auto _ : state) {
        // Peak memory and CPU time are taken from before the volume is made, so both figures
        // include configuring the player, unlike the iteration time, whose clock starts only once
        // the first frame is up.
        bench::resetPeakResidentMemory();
        const double cpuBefore = bench::cpuSeconds();
        const auto volume = AVPImageVolume::imageVolumeAtURL(folder, files);
        // The rate is set before the player is configured with the volume. At 24/1 a folder of 240
        // pictures should play for about 10 s.
        volume->setVideoFrameRate(
                AVMFrameRate::progressiveVideoFrameRateFromFramesPerSeconds(AVMFramesPerSecondsMake(24, 1)));
        bench::Presentation presentation;
        const bool configured = presentation.configureWith([&](AVPCompositionPlayer& player, auto done) {
            player.asynchronuslyConfigurePlayerForImageVolume(volume, nullptr, Dictionary(), std::move(done));
        });
        if (!configured) {
            state.SkipWithError("no first frame");
            return;
        }
        const auto player = presentation.composition->videoFramePlayer();
        const auto start = bench::Clock::now();
        // The view is told before playback starts, so that no played frame can reach it ahead of
        // the note.
        presentation.view->notePlayStarted();
        presentation.composition->playMediaAtNormalForwardRate();
        // Ends at the end of the media or, if playback stalls, at the wait limit, so a stuck
        // player cannot hang the run. Polling every 20 ms can add about that much to the measured
        // time.
        while (player->playbackLocation() < player->playbackDuration() &&
               bench::Clock::now() - start < bench::kWaitLimit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        state.SetIterationTime(std::chrono::duration<double>(bench::Clock::now() - start).count());
        const auto& view = *presentation.view;
        const double shown = double(view.frames.load()) + 1; // the first frame was shown before playing
        state.counters["frames_shown"] = shown;
        state.counters["frames_expected"] = double(files.size());
        state.counters["dropped"] = double(view.skipped.load());
        state.counters["late_buffering_pauses"] = double(view.latePauses.load());
        state.counters["peak_rss_mib"] = bench::peakResidentMiB();
        // shown is at least 1 because of the first frame added above, so the division holds even
        // when playback showed nothing more.
        state.counters["cpu_s_per_shown_frame"] = (bench::cpuSeconds() - cpuBefore) / shown;
    }
}

void BM_SequenceJpegToARGB(benchmark::State& state)
{
    readWholeSequence(state, "PELLIX_BENCH_JPEG_SEQUENCE");
}
void BM_SequenceDpxToARGB(benchmark::State& state)
{
    readWholeSequence(state, "PELLIX_BENCH_DPX_SEQUENCE");
}

void BM_SequenceJpegPlay24(benchmark::State& state)
{
    playWholeSequence(state, "PELLIX_BENCH_JPEG_SEQUENCE");
}
void BM_SequenceDpxPlay24(benchmark::State& state)
{
    playWholeSequence(state, "PELLIX_BENCH_DPX_SEQUENCE");
}

// A fixed count of three passes replaces the library's own search for an iteration count, which
// could read a large folder many times over.
BENCHMARK(BM_SequenceJpegToARGB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SequenceDpxToARGB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// Playback runs in real time, so one pass already lasts as long as the sequence itself.
BENCHMARK(BM_SequenceJpegPlay24)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SequenceDpxPlay24)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
} // namespace pellix
