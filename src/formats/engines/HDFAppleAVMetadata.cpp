// The platform probe's metadata dictionary and per-track decoding information.
#include "formats/engines/HDFAppleAVUtility.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/engines/HDFAudioFormatName.h"
#include "formats/engines/HDFPlatformMovie.h"
#include "formats/engines/HDFQuickTimeTimecodeTrack.h"
#include "media/time/AVMFrameRate.h"
#include "media/timecode/AVMTimeCode.h"
#include "readers/ffmpeg/FFMBase.h"
#include "readers/ffmpeg/FFMFileProbe.h"

#include <string>

namespace pellix {
namespace {

// A rate with a zero or negative term comes back as 0.0, so nothing is divided by zero and callers
// can use 0.0 as the sign of an unknown rate; 30000/1001 gives about 29.97.
double nominalFrameRate(const AVStream* video)
{
    const AVRational rate = FFMBase::videoFrameRateOfStream(video);
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

// The picture as presented: the coded width stretched by the pixel aspect ratio.
Size presentationDimensions(const AVStream* video)
{
    const AVCodecParameters* parameters = video->codecpar;
    // The ratio set on the stream wins over the one in the codec parameters. Testing the numerator
    // is enough to choose, because FFmpeg writes an unknown ratio as 0/1.
    AVRational aspect =
            video->sample_aspect_ratio.num > 0 ? video->sample_aspect_ratio : parameters->sample_aspect_ratio;
    // An unknown ratio counts as square pixels. With 16:11 a 720x576 picture becomes about 1047.27
    // wide and stays 576 high; the width is not rounded.
    const double stretch = aspect.num > 0 && aspect.den > 0 ? av_q2d(aspect) : 1.0;
    return {double(parameters->width) * stretch, double(parameters->height)};
}

// "Frame Rate" (0 when the track has no usable rate), bit rate, picture and codec entries.
AVMVideoFrameRate addVideoMetadata(Dictionary& metadata, const AVStream* video)
{
    // The rate is passed on as whole thousandths over 1000, with the rest cut off: 30000/1001
    // becomes 29970/1000, 25 becomes 25000/1000, and an unknown rate becomes 0/1000.
    const auto frames = uint64_t(nominalFrameRate(video) * 1000.0);
    const AVMVideoFrameRate code = AVMFrameRate::progressiveVideoFrameRateFromFramesPerSeconds(
            AVMFramesPerSecondsMake(frames, 1000));
    metadata.set(kHDFMediaMetadataFrameRate, uint64_t(code));
    metadata.set(kHDFMediaMetadataVideoBitRate, float(video->codecpar->bit_rate));
    metadata.set(kHDFMediaMetadataDimensions, presentationDimensions(video));
    metadata.set(kHDFMediaMetadataVideoCodecId, int64_t(FFMFileProbe::sampleDescriptionCode(video)));
    // The format name is the stream's "encoder" tag. If the tag is missing or empty the key is not
    // touched, so an entry set earlier stays.
    const AVDictionaryEntry* compressor = av_dict_get(video->metadata, "encoder", nullptr, 0);
    if (compressor && compressor->value && *compressor->value)
        metadata.set(kHDFMediaMetadataVideoFormatName, std::string(compressor->value));
    return code;
}

// An unknown duration turns into 0 here, so a reader of the entry cannot tell it from a track of
// no length.
float durationOf(const FFMFileProbe& probe, const AVStream* stream)
{
    return float(probe.durationInSecondsOfStream(stream).value_or(0.0));
}

Dictionary audioTrackMetadata(const FFMFileProbe& probe, const AVStream* stream)
{
    const AudioStreamBasicDescription description = FFMBase::audioStreamDescriptionFromAVStream(stream);
    Dictionary track;
    track.set(kHDFMediaMetadataAudioBitRate, float(stream->codecpar->bit_rate));
    track.set(kHDFMediaMetadataAudioDuration, durationOf(probe, stream));
    track.set(kHDFMediaMetadataAudioBitDepth, int64_t(description.mBitsPerChannel));
    track.set(kHDFMediaMetadataAudioSampleRate, int64_t(stream->codecpar->sample_rate));
    // Without a name from the service the entry is left out; there is no fallback to FFmpeg's
    // codec name here.
    if (auto format = hdfAudioFormatName(description))
        track.set(kHDFMediaMetadataAudioFormatName, *format);
    track.set(kHDFMediaMetadataNumberOfAudioChannels, int64_t(stream->codecpar->ch_layout.nb_channels));
    return track;
}

// Tracks are keyed by their place among the audio streams, not by stream index: with video at
// index 0 and audio at 1 and 2, the keys are "0" and "1".
void addAudioMetadata(Dictionary& metadata, const FFMFileProbe& probe)
{
    Dictionary audioInfo;
    unsigned ordinal = 0;
    const AVStream* first = nullptr;
    const AVFormatContext* context = probe.context();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        first = first ? first : stream;
        audioInfo.set(std::to_string(ordinal++), audioTrackMetadata(probe, stream));
    }
    // A file without audio keeps both audio keys as they were, instead of getting an empty
    // dictionary and a zero bit rate.
    if (!first)
        return;
    metadata.set(kHDFMediaMetadataAudioInfoDictionary, std::move(audioInfo));
    // The file's own audio bit rate is that of the first audio stream, not a sum over the tracks.
    metadata.set(kHDFMediaMetadataAudioBitRate, float(first->codecpar->bit_rate));
}

// Needs the code that addVideoMetadata returns, so a file without video or without a known rate
// gets no start timecode even if it has a timecode track.
void addStartTimecode(Dictionary& metadata, const std::filesystem::path& url, const FFMFileProbe& probe,
                      AVMVideoFrameRate rate)
{
    const HDFQuickTimeTimecodeTrack timecodeTrack(probe);
    if (!timecodeTrack.isPresent() || rate == 0)
        return;
    // A track whose samples cannot be read leaves the start timecode unknown, not frame 0.
    const std::optional<uint64_t> frame = timecodeTrack.frameNumberForFirstFrame(url);
    if (!frame)
        return;
    // A drop-frame track counts its frame number in drop-frame labels: the text must drop them too.
    if (timecodeTrack.isDropFrame() && AVMFrameRate::isNTSC(rate)) {
        // One indicator goes off before the other goes on, so the code does not claim both ways of
        // counting. The parameter is a copy, which leaves the "Frame Rate" entry already stored as
        // it is.
        AVMFrameRate::turnOffBitIndicator(kAVMFrameRateNTSCNonDrop, &rate);
        AVMFrameRate::turnOnBitIndicator(kAVMFrameRateDropFrame, &rate);
    }
    // Both conversions must get the same rate, since it decides how the frame number splits into
    // fields. In drop-frame counting, frame 1800 at 29.97 is labelled one minute and two frames;
    // in non-drop counting, one minute exactly.
    const std::string text = AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRate(
            AVMTimeCode::bcdTimecodeFromVideoFrameNumberVideoFrameRate(*frame, rate), rate);
    if (!text.empty())
        metadata.set(kHDFMediaMetadataTextualStartTimecode, text);
}

Dictionary trackInformation(const FFMFileProbe& probe, const AVStream* stream, unsigned index)
{
    const AVCodecParameters* parameters = stream->codecpar;
    // Cover art is stored as a video stream but does not count as video here: it gets no frame
    // rate, no dimensions and "video" false.
    const bool video =
            parameters->codec_type == AVMEDIA_TYPE_VIDEO && !FFMFileProbe::isAttachedPicture(stream);
    const bool audio = parameters->codec_type == AVMEDIA_TYPE_AUDIO;
    const uint32_t code = FFMFileProbe::sampleDescriptionCode(stream);
    Dictionary info;
    info.set("trackNumber", uint64_t(index));
    Dictionary range;
    // A start before zero is raised to 0, so -0.02 is reported as 0.0. The duration below is not
    // shortened to match.
    range.set("start", std::max(0.0, FFMBase::startOffsetInSecondsForStream(stream)));
    range.set("duration", double(durationOf(probe, stream)));
    info.set("timeRange", std::move(range));
    // Holds just the denominator, so a time base of 1/90000 gives 90000. The clamp keeps a
    // negative value from wrapping to a huge unsigned one.
    info.set("timeScale", uint64_t(std::max(stream->time_base.den, 0)));
    // The reader's answer can only be narrowed below: video also needs a sample description code,
    // audio at least one channel. Tracks of other kinds keep the answer as it is.
    bool playable = HDFPlatformMovie::canReadTrack(stream);
    if (video) {
        info.set("frameRate", float(nominalFrameRate(stream)));
        info.set("dimensions", presentationDimensions(stream));
        playable = playable && code != 0;
    }
    if (audio) {
        // The bit, byte and per-frame figures come from the derived stream description, while
        // "channels" and "sampleRate" come straight from the codec parameters.
        const AudioStreamBasicDescription description = FFMBase::audioStreamDescriptionFromAVStream(stream);
        info.set("channels", int64_t(parameters->ch_layout.nb_channels));
        info.set("sampleRate", double(parameters->sample_rate));
        info.set("bitsPerChannel", int64_t(description.mBitsPerChannel));
        info.set("bytesPerPacket", int64_t(description.mBytesPerPacket));
        info.set("bytesPerFrame", int64_t(description.mBytesPerFrame));
        info.set("channelsPerFrame", int64_t(description.mChannelsPerFrame));
        playable = playable && parameters->ch_layout.nb_channels > 0;
    }
    if ((video || audio) && code != 0)
        info.set("codec", uint64_t(code));
    info.set("audio", audio);
    info.set("video", video);
    info.set("playable", playable);
    return info;
}

} // namespace

// The base class's dictionary comes first and the movie's values then overwrite it. The requested
// keys steer only the base class: the entries added here are set whatever was asked for. A file
// that does not open as a movie still returns the base dictionary.
Dictionary HDFAppleAVUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                             const std::vector<std::string>& keysToLoad) const
{
    Dictionary metadata = HDFPlaybackEngineUtility::metadataDictionaryForFileAtURL(
            url, keysToLoad.empty() ? allMetadataKeys() : keysToLoad);
    const HDFPlatformMovie movie(url, true);
    if (!movie.ok())
        return metadata;
    const FFMFileProbe& probe = movie.probe();
    // AV_NOPTS_VALUE is FFmpeg's mark for an unknown duration; in that case the base class's
    // entry, if there is one, stands.
    if (probe.context()->duration != AV_NOPTS_VALUE && probe.context()->duration > 0)
        metadata.set(kHDFMediaMetadataDuration, FFMBase::contextDurationInSeconds(probe.context()));
    // Video has to come before the timecode, which needs its rate; with no video stream the 0
    // makes addStartTimecode return at once.
    AVMVideoFrameRate rate = 0;
    if (const AVStream* video = probe.firstVideoStream())
        rate = addVideoMetadata(metadata, video);
    addAudioMetadata(metadata, probe);
    addStartTimecode(metadata, url, probe, rate);
    return metadata;
}

std::optional<HDFTrackDecodingInformation>
HDFAppleAVUtility::trackDecodingInformationForMediaVolumeAtURL(const HDFURL& url) const
{
    const HDFPlatformMovie movie(url, true);
    if (!movie.ok())
        return std::nullopt;
    HDFTrackDecodingInformation tracks;
    const AVFormatContext* context = movie.probe().context();
    // Data tracks and cover art get an entry too, so a dictionary's position in the list equals
    // its "trackNumber".
    for (unsigned i = 0; i < context->nb_streams; ++i)
        tracks.push_back(trackInformation(movie.probe(), context->streams[i], i));
    return tracks;
}

} // namespace pellix
