// What an MXF file cut off before its footer costs to open, the index tables lost with it: the
// walk over its KLV packets that lists its essence elements, and the opening of a video and a
// sound track reader (each indexing its own track from the file's essence), beside the same
// readers on the whole file, which take the demuxer's index. The clip is the 1080i50 MPEG-2 MXF
// with eight PCM tracks, a minute long (about 440 MB), cut at 90 % of its bytes.
#include "BenchClips.h"
#include "CountingFrameDelegate.h"
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMMutableComposition.h"
#include "media/time/AVMMediaType.h"
#include "readers/ffmpeg/FFMAssetFileIOPipeline.h"
#include "readers/ffmpeg/FFMAudioAssetTrackReader.h"
#include "readers/ffmpeg/FFMMXFEssenceScan.h"
#include "readers/ffmpeg/FFMVideoAssetTrackReader.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

namespace pellix {
namespace {

using bench::Clip;

// The clip cut at 90 % of its bytes, made once beside it.
std::optional<std::filesystem::path> cutClip(const std::filesystem::path& whole)
{
    const auto cut = whole.parent_path() / (whole.stem().string() + "-cut90.mxf");
    if (std::filesystem::exists(cut)) {
        return cut;
    }
    std::ifstream in(whole, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto temporary = cut.parent_path() / (".tmp-" + cut.filename().string());
    std::ofstream(temporary, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() * 9 / 10));
    std::error_code error;
    std::filesystem::rename(temporary, cut, error);
    return error ? std::nullopt : std::optional(cut);
}

std::optional<std::filesystem::path> clipFor(benchmark::State& state)
{
    const auto whole = bench::benchClip(Clip::Hd50iMpeg2Mxf8PcmMinute);
    const bool cut = state.range(0) != 0;
    state.SetLabel(cut ? "cut at 90 %, no footer" : "whole, with its index");
    const auto clip = whole && cut ? cutClip(*whole) : whole;
    if (!clip) {
        state.SkipWithError("ffmpeg cannot make the clip here");
    }
    return clip;
}

// The bare walk: every KLV packet's key and length read through a file descriptor.
void BM_EssenceWalk(benchmark::State& state)
{
    const auto clip = clipFor(state);
    if (!clip) {
        return;
    }
    const int descriptor = ::open(clip->c_str(), O_RDONLY | O_CLOEXEC);
    const auto size = int64_t(std::filesystem::file_size(*clip));
    const FFMReadAt read = [descriptor](int64_t offset, uint8_t* to, int64_t count) {
        return int64_t(::pread(descriptor, to, size_t(count), offset));
    };
    size_t elements = 0;
    for (auto _ : state) {
        elements = FFMMXFEssenceScan(read, size).essenceElements().size();
    }
    ::close(descriptor);
    state.counters["MB"] = double(size) / 1e6;
    state.counters["elements"] = double(elements);
}

// Opening one track reader of the type, configured as the player configures it.
void openReader(benchmark::State& state, uint64_t mediaType)
{
    const auto clip = clipFor(state);
    if (!clip) {
        return;
    }
    auto asset = FFMAssetFileIOPipeline::assetForMediaFileAtURLFindStreamInfo(*clip, true, 2000);
    std::shared_ptr<AVMAssetTrack> track;
    for (const auto& t : asset ? asset->tracks() : AVMAsset::TrackList{}) {
        if (t->mediaType() == mediaType) {
            track = t;
            break;
        }
    }
    if (!track) {
        state.SkipWithError("no track of the type");
        return;
    }
    for (auto _ : state) {
        auto delegate = std::make_shared<bench::CountingFrameDelegate>();
        std::shared_ptr<FFMAssetTrackReader> reader;
        if (mediaType == AVMMediaTypeVideo) {
            reader = std::make_shared<FFMVideoAssetTrackReader>(track, delegate);
        } else {
            reader = std::make_shared<FFMAudioAssetTrackReader>(track, delegate);
        }
        const auto start = std::chrono::steady_clock::now();
        reader->configureReaderWithVolumeAtURL(*clip, {}, nullptr);
        state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!reader->readerConfigured()) {
            state.SkipWithError("the reader did not open");
            return;
        }
    }
}

void BM_OpenVideoReader(benchmark::State& state)
{
    openReader(state, AVMMediaTypeVideo);
}
void BM_OpenSoundReader(benchmark::State& state)
{
    openReader(state, AVMMediaTypeAudio);
}

BENCHMARK(BM_EssenceWalk)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenVideoReader)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenSoundReader)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace pellix
