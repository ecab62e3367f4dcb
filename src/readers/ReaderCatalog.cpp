/*
 * Answers questions about single media files by probing them with FFmpeg, and prepares
 * image-sequence volumes for playback. The two probe methods open the file, copy what they need
 * into plain values and let the probe go on return, so no FFmpeg pointer reaches the caller. For
 * sequences, imageVolumeForPictures makes the volume and openImageVolume later turns it into a
 * composition, a file pipeline and a reader option. No state is kept between calls.
 */
#include "readers/ReaderCatalog.h"

#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMMutableComposition.h"
#include "readers/ffmpeg/FFMBase.h"
#include "readers/ffmpeg/FFMFileProbe.h"
#include "readers/image/AVPImageVolume.h"
#include "readers/image/AVPImageVolumeIOPipeline.h"

#include <algorithm>

namespace pellix {

void ReaderCatalog::registerCodecs()
{
    FFMBase::initialize();
}

ReaderCatalog::MovieVideoFormat ReaderCatalog::movieVideoFormatOfFile(const std::filesystem::path& url)
{
    const FFMFileProbe probe(url, false);
    // A file that fails to open, is outside the QuickTime family or has no video stream ends in
    // the same default result, with hasVideoTrack false.
    const AVStream* video = probe.ok() && probe.isQuickTimeFamily() ? probe.firstVideoStream() : nullptr;
    if (!video)
        return {};
    const AVCodecParameters* parameters = video->codecpar;
    // Negative header sizes are raised to 0, so callers meet either a real size or 0 x 0.
    const Size stored =
            parameters ? Size{double(std::max(parameters->width, 0)), double(std::max(parameters->height, 0))}
                       : Size{};
    return {true, FFMFileProbe::sampleDescriptionCode(video), stored};
}

ReaderCatalog::AudioFileFormat ReaderCatalog::audioFileFormatOfFile(const std::filesystem::path& url)
{
    const FFMFileProbe probe(url, false);
    if (!probe.ok())
        return {};
    AudioFileFormat format;
    format.opened = true;
    const AVFormatContext* context = probe.context();
    // Streams without codec parameters are passed over, so they do not count as audio tracks.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            ++format.audioTrackCount;
    }
    const AVStream* audio = probe.firstAudioStream();
    // A file without audio is timed by its first stream; with no streams at all this stays null
    // and the timescale stays 0.
    const AVStream* counted = audio ? audio : (context->nb_streams > 0 ? context->streams[0] : nullptr);
    format.firstAudioTrackIsAAC = audio && audio->codecpar && audio->codecpar->codec_id == AV_CODEC_ID_AAC;
    // The time base is seconds per unit, so it is inverted: 1/48000 gives 48000 units per second.
    // A zero numerator is kept out of the integer division.
    if (counted && counted->time_base.num > 0)
        format.durationTimescale = counted->time_base.den / counted->time_base.num;
    // The whole file's duration, as the platform's asset counts it; else the track's.
    format.durationInSeconds = probe.durationInSecondsOfStream(nullptr).value_or(
            probe.durationInSecondsOfStream(counted).value_or(0.0));
    return format;
}

std::shared_ptr<AVPImageVolume>
ReaderCatalog::imageVolumeForPictures(const std::filesystem::path& folder,
                                      const std::vector<std::filesystem::path>& pictures,
                                      AVMVideoFrameRate rate)
{
    auto volume =
            AVPImageVolume::imageVolumeAtURL(folder, AVPImageVolume::frameURLsFillingNumberingGaps(pictures));
    volume->setVideoFrameRate(rate);
    return volume;
}

bool ReaderCatalog::openImageVolume(const std::shared_ptr<AVPImageVolume>& imageVolume,
                                    AVMFrameFolderFamily::Volume& volume)
{
    // Set ahead of the composition check, so that the early return below still leaves the folder
    // with the caller.
    if (imageVolume) {
        volume.url = imageVolume->volumeURL();
    }
    const auto composition = AVPImageVolumeIOPipeline::assetForImageVolume(imageVolume);
    if (!composition) {
        return false;
    }
    volume.composition = composition;
    volume.filePipeline = AVPImageVolumeIOPipeline::ioPipelineForImageVolume(imageVolume);
    // The volume travels in the reader options as a shared pointer to its Object base, so code
    // taking it out under this key has to cast it back.
    volume.readerOptions.editableSettings().set(kAVPImageVolumeObjectKey,
                                                Value(std::static_pointer_cast<Object>(imageVolume)));
    return true;
}

Size ReaderCatalog::nativeSizeOfImageVolume(const AVPImageVolume& imageVolume)
{
    return imageVolume.nativeSize();
}

std::filesystem::path ReaderCatalog::folderOfImageVolume(const AVPImageVolume& imageVolume)
{
    return imageVolume.volumeURL();
}

} // namespace pellix
