// The one place where FFmpeg is set up and where its values (media types, rationals, stream
// durations and start times, sample formats, codec ids, encoder lists) become the media
// foundation's types.
// Class operations only; every function is pure except the packet sampling, which reads and
// rewinds the context it is given.
#pragma once

#include "base/Dictionary.h"
#include "media/audio/AudioStreamBasicDescription.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "media/time/AVMRatio.h"
#include "media/time/AVMSecondsPerClockTicks.h"
#include "readers/ffmpeg/FFMAudioStreamConversionPipeline.h"
#include "readers/ffmpeg/FFMResources.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pellix {

// {0, 0}: no value.
inline constexpr AVRational kFFMInvalidAVRational{0, 0};

// Keys of an entry of the video encoder registry.
inline constexpr const char* kFFMEncoderCodecNameKey = "codecName";
inline constexpr const char* kFFMEncoderLongNameKey = "longName";
inline constexpr const char* kFFMEncoderCodecIdKey = "codecId";
inline constexpr const char* kFFMEncoderPixelFormatsKey = "pixelFormats";

class FFMBase {
public:
    FFMBase() = delete;

    // Registration: the libraries register themselves; both calls are safe any number of times.
    static void initialize();
    static void registerCodecs();

    // AVMEDIA_TYPE_AUDIO -> AVMMediaTypeAudio, AVMEDIA_TYPE_VIDEO -> AVMMediaTypeVideo, else 0.
    static uint64_t mediaTypeForFFmpegMediaType(int mediaType);
    static bool mediaTypeIsSupported(int mediaType);

    // num > 0 and den > 0.
    static bool avRationalIsValid(AVRational rational);
    static bool frameRateIsValid(AVRational rational) { return avRationalIsValid(rational); }
    static bool timeBaseIsValid(AVRational rational) { return avRationalIsValid(rational); }
    static AVMRatio avRationalToAVMRational(AVRational rational);

    // The microsecond time base of AVFormatContext.duration.
    static AVMSecondsPerClockTicks formatContextTimeBase();
    static AVMSecondsPerClockTicks timeBaseOfStream(const AVStream* stream);
    // {num, 1000 when den is 1001 else den, den}.
    static AVMFramesPerSeconds frameRateFromAVFrameRate(AVRational rate);
    // The frame rate a video stream is read at: its base rate, else its average rate, else one
    // frame per time-base tick, else 25.
    static AVRational videoFrameRateOfStream(const AVStream* stream);

    static double durationInSecondsFromDurationInTimeBaseUnits(int64_t duration, AVRational timeBase);
    static double contextDurationInSeconds(const AVFormatContext* context);
    static double streamDurationInSeconds(const AVStream* stream);
    // 0.0 when the stream has no start time.
    static double startOffsetInSecondsForStream(const AVStream* stream);
    // The clockwise turn in degrees (0, 90, 180 or 270) the stream's display matrix asks for; 0
    // without one.
    static int clockwiseTurnOfStream(const AVStream* stream);
    // The start time in stream ticks, 0 when unknown.
    static int64_t startTimeOfStream(const AVStream* stream);
    // The duration in stream ticks: the stream's own, else the file's less the stream's start;
    // 0 when neither is known.
    static int64_t durationOfStream(const AVStream* stream, const AVFormatContext* context);

    // Average packet duration, in stream ticks, over the first n packets of the stream, or over
    // those of its first two seconds when they are fewer (loading never reads far into a file);
    // the context is rewound to the start afterwards. {0, 0} when no packet carried a duration.
    static AVRational sampledTimeBasesPerFrameForStream(const AVStream* stream, AVFormatContext* context,
                                                        int64_t framesToSample);
    // The same for several streams, read in one pass: each stream's rate by its index ({0, 0} for
    // one without durations); indices that name no stream are left out.
    static std::map<int, AVRational> sampledTimeBasesPerFrameForStreams(AVFormatContext* context,
                                                                        const std::vector<int>& indices,
                                                                        int64_t framesToSample);
    // duration / ticksPerFrame, reduced; {0, 0} for an invalid ticksPerFrame.
    static AVRational totalFramesInStream(const AVStream* stream, AVRational ticksPerFrame);

    // The first stream of the media type, in index order (its index through the pointer), or null.
    // Attached pictures (cover art) are skipped: they are not the clip's moving picture.
    static AVStream* firstStreamInContext(const AVFormatContext* context, int mediaType,
                                          int* overallStreamNumber);
    static AVStream* firstVideoStreamInContext(const AVFormatContext* context);
    static AVStream* firstAudioStreamInContext(const AVFormatContext* context);

    // Audio descriptions from the sample-format table.
    static uint64_t audioDataTypeForSampleFormat(int sampleFormat);
    static bool ffmpegAudioSampleFormatIsFloatingPoint(int sampleFormat);
    static bool formatNeedsToBeConverted(int sampleFormat)
    {
        return ffmpegAudioSampleFormatIsFloatingPoint(sampleFormat);
    }
    static std::string codecNameForFFmpegCodec(int codecId);
    static FFMAudioStreamBasicDescription
    basicFFmpegAudioStreamDescriptionFromAVCodecContext(const AVCodecParameters* parameters);
    static AVMAudioConversionDescription
    audioConversionDescriptionForSampleFormat(int sampleFormat, const FFMAudioStreamBasicDescription& input);
    static FFMAudioStreamConversionPipeline emptyAudioStreamConversionPipeline();
    static FFMAudioStreamConversionPipeline audioConversionPipelineFromAVStream(const AVStream* stream);
    static AudioStreamBasicDescription audioStreamDescriptionFromAVStream(const AVStream* stream);
    // 'lpcm' for FFmpeg's PCM and ADPCM codecs, 0 otherwise.
    static uint32_t coreAudioformatIdForFFmpegCodecId(int codecId);

    // FFmpeg's video encoders (those that list the pixel formats they take), by encoder name:
    // each a dictionary of its name, long name, codec id and its pixel formats (FFmpeg's values,
    // in FFmpeg's order of preference).
    static Dictionary videoEncoderRegistry();
};

} // namespace pellix
