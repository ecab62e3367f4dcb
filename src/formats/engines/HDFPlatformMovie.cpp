/*
 * Opens a file through the FFmpeg probe and keeps the probe only when it opened and is of the
 * QuickTime family, so ok() stands for both tests at once.
 */
#include "formats/engines/HDFPlatformMovie.h"

#include "readers/ffmpeg/FFMFileProbe.h"

#include <atomic>

namespace pellix {
namespace {
std::atomic<uint64_t> headerProbes{0};
} // namespace

HDFPlatformMovie::HDFPlatformMovie(const std::filesystem::path& path, bool findStreamInfo)
{
    // Counted before the probe runs, so a header-only open that fails counts too.
    if (!findStreamInfo)
        ++headerProbes;
    auto probe = std::make_unique<FFMFileProbe>(path, findStreamInfo);
    if (probe->ok() && probe->isQuickTimeFamily())
        probe_ = std::move(probe);
}

HDFPlatformMovie::~HDFPlatformMovie() = default;

uint64_t HDFPlatformMovie::headerProbeCount()
{
    return headerProbes.load();
}

bool HDFPlatformMovie::canReadTrack(const AVStream* stream)
{
    if (!stream || !stream->codecpar)
        return false;
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return false;
    FFMCodecContextPtr codec(avcodec_alloc_context3(decoder));
    // Finding a decoder is not enough: it must also accept these parameters, which a throwaway
    // context tests.
    return codec && avcodec_parameters_to_context(codec.get(), stream->codecpar) >= 0 &&
           avcodec_open2(codec.get(), decoder, nullptr) >= 0;
}

} // namespace pellix
