/*
 * Plays a CinemaDNG volume through a pool of decoders and a separate still decoder.
 * configureVolume finds the volume, derives the widths from the options and the first frame, fills
 * the pool and only then publishes the volume and widths under the mutex. Playing decodes go to
 * the decoder of their worker, immediate decodes take the pool in turn, and full-size requests go
 * to the still decoder. Because a decoder remembers the widths it was last given, the decode
 * methods take care over which widths they pass on.
 */
#include "readers/dng/ADBVideoAssetTrackReader.h"

#include "media/io/AVMOptionKeys.h"
#include "readers/dng/ADBCinemaDNGVolume.h"
#include "readers/dng/ADBDecodeQueue.h"
#include "readers/framefolder/RawDeveloper.h"
#include "readers/framefolder/RawVolumeTrackReader.tpp"

#include <thread>

namespace pellix {

// The frame-folder reader base over this family's reader base.
template class RawVolumeTrackReader<ADBAssetTrackReader>;

namespace {

std::optional<Size> nativeSizeOption(const Dictionary& options)
{
    if (auto size = options.size("Dimensions")) {
        return size;
    }
    return options.size("dimensions");
}

} // namespace

// For a native width of 4096, scale 0.5 gives maximum 4096 and preferred 2048, and as 2048 * 2
// fits into 4096 the frame is halved; scale 1 gives preferred 4096 and keeps it full. A desired
// width of 960 gives maximum 1920, so the same frame is halved by the maximum alone.
Dictionary ADBVideoAssetTrackReader::decoderSettingsForOptions(const Dictionary& options,
                                                               const ADBCinemaDNGVolume& volume,
                                                               std::optional<Size>& native)
{
    native = nativeSizeOption(options);
    if (!native) {
        const auto frames = volume.dngFrameURLs();
        if (!frames.empty()) {
            // Reads the first frame file just to learn its size, which a size in the options
            // avoids.
            native = ADBDecodeQueue::decodeQueue()->frameSizeForDNGFrameAtURL(frames.front());
        }
    }
    Dictionary settings;
    if (!native) {
        // Empty settings leave the decoders at 240, 240 and 1920, even when the options name a
        // desired size.
        return settings;
    }
    if (auto desired = options.size(kAVMDesiredOutputDimensionsValue)) {
        settings.set(kADBMaximumWidth, int64_t(2.0 * desired->width));
        settings.set(kADBPreferredWidth, float(desired->width));
        settings.set(kADBMinimumWidth, float(desired->width * 0.5));
    } else {
        const float scale = float(options.doubleValue(kAVMScaleFactorKey, 1.0));
        settings.set(kADBMaximumWidth, int64_t(native->width));
        settings.set(kADBPreferredWidth, float(scale * native->width));
        settings.set(kADBMinimumWidth, float(scale * 0.5 * native->width));
    }
    return settings;
}

bool ADBVideoAssetTrackReader::configureVolume(const std::filesystem::path& url, const Dictionary& options,
                                               const AVMReaderOptions::ColorCorrection& colorCorrection)
{
    auto volume = options.object<ADBCinemaDNGVolume>(kADBCinemaDNGVolumeObjectKey);
    if (!volume) {
        volume = ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(url);
    }
    if (!volume) {
        return false;
    }
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    const uint64_t count = options.unsignedIntegerValue(kADBMaximumProcessors,
                                                        std::max(1u, std::thread::hardware_concurrency()));
    std::optional<Size> native;
    const Dictionary settings = decoderSettingsForOptions(options, *volume, native);
    const auto& transformer = colorCorrection;
    decoders_.fill(count, [&] {
        auto decoder = ADBDecodeQueue::decodeQueueWithDecoderSettings(&settings);
        decoder->setColorTransformer(transformer);
        return decoder;
    });
    // No widths: never developed at half size.
    auto still = ADBDecodeQueue::decodeQueueWithDecoderSettings(nullptr);
    // Two zeros switch off both tests in halfSizeForWidth; the widths of a new decoder would halve
    // frames from 480 pixels up.
    still->setMinimumWidth(0);
    still->setMaximumWidth(0);
    still->setColorTransformer(transformer);
    decoders_.setStillDecoder(std::move(still));
    uint64_t bytesPerDecode = 0;
    uint64_t bytesPerHalfDecode = 0;
    // The options can set the count to 0, and then there is no decoder to ask for worker 0.
    if (native && count > 0) {
        const auto width = uint32_t(native->width);
        const auto height = uint32_t(native->height);
        const uint64_t fileBytes = AVMWorkerDecoders<ADBDecodeQueue>::firstFileBytes(volume->dngFrameURLs());
        // Worker 0 can answer for the whole pool, as its decoders were made from the same
        // settings.
        bytesPerDecode = RawDeveloper::workingSetBytes(
                width, height, fileBytes, decoders_.forWorker(0)->halfSizeForWidth(width), false);
        bytesPerHalfDecode = RawDeveloper::workingSetBytes(width, height, fileBytes, true, false);
    }
    setFullPictureWidth(native ? uint64_t(native->width) : 0);
    makeFrameDecoder(size_t(count), bytesPerDecode, bytesPerHalfDecode);
    // Taken late, so that the file reads and pool setup above do not hold up threads waiting for
    // these members. Until then frameURLs() still gives the previous volume's frames, or none.
    std::lock_guard lock(mutex_);
    rawVolume_ = volume;
    decoderToUseIndex_ = 0;
    playingWidths_ = settings;
    return true;
}

std::shared_ptr<ADBDecodeQueue> ADBVideoAssetTrackReader::nextDecoder()
{
    const auto decoders = decoders_.all();
    std::lock_guard lock(mutex_);
    if (decoders.empty()) {
        return nullptr;
    }
    // Wrapping before use also covers a pool that has shrunk. With four decoders the index runs 0,
    // 1, 2, 3, then 4 wraps to 0.
    decoderToUseIndex_ %= decoders.size();
    return decoders[decoderToUseIndex_++];
}

std::shared_ptr<AVMImage> ADBVideoAssetTrackReader::imageForDNGFileAtURL(const std::filesystem::path& url)
{
    return decodeFrameNow(url, nullptr);
}

std::shared_ptr<AVMImage> ADBVideoAssetTrackReader::decodeFrameNow(const std::filesystem::path& url,
                                                                   const Dictionary* settings)
{
    return AVMWorkerDecoders<ADBDecodeQueue>::imageOf(nextDecoder(), url, settings);
}

std::shared_ptr<AVMImage> ADBVideoAssetTrackReader::decodeFrameOnWorker(const std::filesystem::path& url,
                                                                        size_t worker,
                                                                        const Dictionary* settings)
{
    // The widths for playing, unless the options set widths of their own: those the options ask
    // for, or half size while the view shows no more.
    const Dictionary given = settings ? *settings : Dictionary{};
    // One width key is enough to pass the settings on untouched; the other widths then stay as the
    // decoder last had them.
    if (given.contains(kADBPreferredWidth) || given.contains(kADBMinimumWidth) ||
        given.contains(kADBMaximumWidth)) {
        return decoders_.imageOnWorker(worker, url, &given);
    }
    Dictionary asked = given;
    const uint64_t full = fullPictureWidth();
    if (viewAllowsHalfSize()) {
        // For a full width of 4096 this sends 4096, 2048 and 1024, which halves the frame. An
        // unknown width of 0 sends three zeros, which never halve.
        asked.set(kADBMaximumWidth, full);
        asked.set(kADBPreferredWidth, full / 2);
        asked.set(kADBMinimumWidth, full / 4);
    } else {
        // Sending the playing widths again brings a decoder back to them after a half-size frame.
        // The lock ends before the decode, so workers do not wait for one another.
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : playingWidths_) {
            asked.set(key, value);
        }
    }
    return decoders_.imageOnWorker(worker, url, &asked);
}

std::shared_ptr<AVMImage> ADBVideoAssetTrackReader::decodeFullSizeNow(const std::filesystem::path& url,
                                                                      const Dictionary* settings)
{
    // The options' output format and transformer, without widths that would ask for less.
    Dictionary full = settings ? *settings : Dictionary{};
    // A width left in would stay on the still decoder and could halve later stills too.
    for (const char* key : {kADBPreferredWidth, kADBMinimumWidth, kADBMaximumWidth}) {
        full.remove(key);
    }
    return decoders_.stillImage(url, &full);
}

std::vector<AVMAssetTrackReader::FrameRef>
ADBVideoAssetTrackReader::nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(uint64_t frames)
{
    // With the next index at 10 and 2 frames to pass, frame 12 is decoded and the next index
    // becomes 13. The index moves on even when the decode yields nothing.
    const uint64_t index = nextIndexToDecode() + frames;
    setNextIndexToDecode(index + 1);
    return decodeFrameAtIndex(index, nullptr);
}

std::vector<std::shared_ptr<ADBDecodeQueue>> ADBVideoAssetTrackReader::videoDecoders() const
{
    return decoders_.all();
}

std::shared_ptr<ADBCinemaDNGVolume> ADBVideoAssetTrackReader::rawVolume() const
{
    std::lock_guard lock(mutex_);
    return rawVolume_;
}

ADBVideoAssetTrackReader::FrameList ADBVideoAssetTrackReader::frameURLs() const
{
    // One copy of the pointer serves both the test and the list, so a reconfiguration in between
    // does no harm. rawVolume() locks the mutex, so this must not be called while holding it.
    const auto volume = rawVolume();
    return volume ? volume->dngFrameURLs() : FrameList{};
}

} // namespace pellix
