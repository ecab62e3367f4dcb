/*
 * Pins down FFMBase's helpers in three stages. Hand-built FFmpeg structs come first, so that
 * validity checks, fallbacks and descriptions can be tried on values a real file seldom has.
 * Fixture clips are then opened through libavformat to test stream lookup and packet sampling,
 * where the demuxer's read position is state shared by successive calls on one context. Last, the
 * encoder registry is compared with a table and with the filtered registry that
 * FFMVideoMediaTransformer derives.
 */
#include "readers/ffmpeg/FFMBase.h"

#include "media/audio/AVMAudioConverters.h"
#include "readers/ffmpeg/FFMVideoMediaTransformer.h"
#include "readers/ffmpeg/FixtureClips.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellix {
namespace {

TEST(FFMBase, RationalValidityAndFrameRates)
{
    // A zero on either side or a negative value makes a rational invalid, so callers can divide by
    // it or invert it once this check has passed.
    EXPECT_FALSE(FFMBase::avRationalIsValid({0, 1}));
    EXPECT_FALSE(FFMBase::avRationalIsValid({1, 0}));
    EXPECT_FALSE(FFMBase::avRationalIsValid({-1, 1}));
    EXPECT_TRUE(FFMBase::timeBaseIsValid({1, 25}));

    // A valid rate keeps its numerator first and its denominator last: 30000/1001 gives {30000,
    // 1000, 1001}, while 24/1 gives {24, 1, 1}. An undefined 0/0 becomes all zeros instead of a
    // default rate.
    struct Case {
        AVRational rate;
        AVMFramesPerSeconds expected;
    };
    for (const Case& c :
         {Case{{30000, 1001}, {30000, 1000, 1001}}, Case{{24, 1}, {24, 1, 1}}, Case{{0, 0}, {0, 0, 0}}}) {
        EXPECT_EQ(FFMBase::frameRateFromAVFrameRate(c.rate), c.expected) << c.rate.num << "/" << c.rate.den;
    }
}

TEST(FFMBase, StreamTimesAndRateFallbacks)
{
    // Zero-initialised and tied to no format context, so the helpers have nothing to work from but
    // the fields set below.
    AVStream stream{};
    stream.time_base = {1, 30000};
    // AV_NOPTS_VALUE is a huge negative marker for an unknown time. Scaled like a real timestamp
    // it would give an absurd offset, so both helpers must answer zero.
    stream.start_time = AV_NOPTS_VALUE;
    EXPECT_DOUBLE_EQ(FFMBase::startOffsetInSecondsForStream(&stream), 0.0);
    EXPECT_EQ(FFMBase::startTimeOfStream(&stream), 0);
    stream.start_time = 3003;
    // 3003 ticks of 1/30000 s are 3003 / 30000 = 0.1001 s.
    EXPECT_DOUBLE_EQ(FFMBase::startOffsetInSecondsForStream(&stream), 0.1001);
    // A time base with a zero denominator gives a duration of 0 rather than infinity.
    EXPECT_DOUBLE_EQ(FFMBase::durationInSecondsFromDurationInTimeBaseUnits(50, {1, 0}), 0.0);

    // A base rate of 0/0 falls back to the average rate, then to the time base, then to 25.
    stream.r_frame_rate = {0, 0};
    stream.avg_frame_rate = {50, 1};
    // av_cmp_q compares values, not fields, and returns 0 just for equality. An undefined 0/0
    // result would give INT_MIN and fail here.
    EXPECT_EQ(av_cmp_q(FFMBase::videoFrameRateOfStream(&stream), AVRational{50, 1}), 0);
    stream.avg_frame_rate = {0, 0};
    // The time base of 1/30000 set earlier is inverted to give 30000 frames per second.
    EXPECT_EQ(av_cmp_q(FFMBase::videoFrameRateOfStream(&stream), AVRational{30000, 1}), 0);
    // The fallbacks are tested cumulatively: both rates are still 0/0 here, so spoiling the time
    // base as well leaves just the default.
    stream.time_base = {0, 0};
    EXPECT_EQ(av_cmp_q(FFMBase::videoFrameRateOfStream(&stream), AVRational{25, 1}), 0);
}

TEST(FFMBase, AudioDescriptions)
{
    // The bit-count fields stay zero, so the word layout has to be worked out from the codec id
    // and the sample format.
    AVCodecParameters parameters{};
    parameters.codec_id = AV_CODEC_ID_PCM_S16BE;
    parameters.format = AV_SAMPLE_FMT_S16;
    parameters.ch_layout.nb_channels = 2;
    const FFMAudioStreamBasicDescription s16be =
            FFMBase::basicFFmpegAudioStreamDescriptionFromAVCodecContext(&parameters);
    // AV_SAMPLE_FMT_S16 means native byte order, so the big-endian order of the stream shows in
    // the codec id alone.
    EXPECT_EQ(s16be.streamWordDescription.endianness, 1u);
    EXPECT_EQ(s16be.streamWordDescription.bytesPerWord, 2u);
    EXPECT_EQ(s16be.streamWordDescription.paddingBits, 0u);
    EXPECT_EQ(s16be.streamWordDescription.dataType, 2u);
    EXPECT_EQ(s16be.channelDescription.channelCount, 2u);

    // 24-bit PCM decoded into 32-bit words without bit counts: 8 padding bits.
    parameters.codec_id = AV_CODEC_ID_PCM_S24LE;
    parameters.format = AV_SAMPLE_FMT_S32;
    EXPECT_EQ(FFMBase::basicFFmpegAudioStreamDescriptionFromAVCodecContext(&parameters)
                      .streamWordDescription.paddingBits,
              8u);

    // s16be was computed before the parameters were switched to 24-bit, so it still describes
    // 16-bit stereo.
    const AVMAudioConversionDescription fltp =
            FFMBase::audioConversionDescriptionForSampleFormat(AV_SAMPLE_FMT_FLTP, s16be);
    // Compares the address of the chosen converter; no samples are converted in this test.
    EXPECT_EQ(fltp.conversionMethod, &AVM_Audio_32BitFloat_To_32BitSignedInteger);
    EXPECT_EQ(fltp.convertedWordDescription.dataType, 2u);
    // An unknown sample format yields a null converter, which callers have to check for before
    // calling it.
    EXPECT_EQ(FFMBase::audioConversionDescriptionForSampleFormat(AV_SAMPLE_FMT_NONE, s16be).conversionMethod,
              nullptr);
    EXPECT_EQ(FFMBase::emptyAudioStreamConversionPipeline().ffmpegInputStreamDescription.ffmpegSampleFormat,
              AV_SAMPLE_FMT_NONE);

    EXPECT_EQ(FFMBase::coreAudioformatIdForFFmpegCodecId(AV_CODEC_ID_PCM_S16LE), kAudioFormatLinearPCM);
    EXPECT_EQ(FFMBase::coreAudioformatIdForFFmpegCodecId(AV_CODEC_ID_PCM_S24LE), kAudioFormatLinearPCM);
    // Zero is the answer for whatever is not linear PCM, compressed sound and video alike, so it
    // does not mean that the codec is unknown to FFmpeg.
    EXPECT_EQ(FFMBase::coreAudioformatIdForFFmpegCodecId(AV_CODEC_ID_AAC), 0u);
    EXPECT_EQ(FFMBase::coreAudioformatIdForFFmpegCodecId(AV_CODEC_ID_H264), 0u);
}

TEST(FFMBase, ProbesAnOpenedFile)
{
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::H264AacMp4);
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_open_input(&raw, clip.c_str(), nullptr, nullptr), 0);
    // Ownership passes to the smart pointer after opening has succeeded; on failure
    // avformat_open_input leaves nothing to free.
    FFMFormatContextPtr context(raw);
    ASSERT_GE(avformat_find_stream_info(context.get(), nullptr), 0);

    AVStream* audio = FFMBase::firstAudioStreamInContext(context.get());
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(FFMBase::firstVideoStreamInContext(context.get())->index, 0);
    // AAC packets last 1024 ticks of 1/48000 s, the last one less; sampling rewinds each time and
    // stops after two seconds of the stream, so it never reaches the short last packet of 3 s.
    const AVRational first = FFMBase::sampledTimeBasesPerFrameForStream(audio, context.get(), 10);
    EXPECT_EQ(first.num, 1024);
    EXPECT_EQ(first.den, 1);
    // Three seconds hold about 3 * 48000 / 1024 = 141 packets, so a limit of 2000 cannot be what
    // ends the sampling; the two-second bound does, after about 94.
    const AVRational all = FFMBase::sampledTimeBasesPerFrameForStream(audio, context.get(), 2000);
    EXPECT_EQ(av_cmp_q(all, first), 0);
    EXPECT_EQ(av_cmp_q(FFMBase::sampledTimeBasesPerFrameForStream(audio, context.get(), 10), first), 0);
    // With no packets to sample there is no duration to report, which shows as a zero denominator.
    EXPECT_EQ(FFMBase::sampledTimeBasesPerFrameForStream(audio, context.get(), 0).den, 0);

    const AudioStreamBasicDescription description = FFMBase::audioStreamDescriptionFromAVStream(audio);
    EXPECT_EQ(description.mSampleRate, 48000);
    EXPECT_EQ(description.mChannelsPerFrame, 2u);
    EXPECT_EQ(description.mFormatID, 0u); // AAC is not linear PCM
}

// Sampling every sound stream in one pass gives each the rate it gets alone, leaves the demuxer
// at the start and skips what names no stream.
TEST(FFMBase, SamplesSeveralSoundStreamsInOnePass)
{
    for (const test::FixtureClip kind : {test::FixtureClip::Mpeg2Mxf, test::FixtureClip::ManyAudioMov}) {
        const auto clip = test::fixtureClip(kind);
        if (!clip) {
            // The skip leaves the whole test, so a missing first clip also keeps the second from
            // being tried.
            GTEST_SKIP() << "ffmpeg cannot make this fixture clip here";
        }
        SCOPED_TRACE(clip->string());
        AVFormatContext* raw = nullptr;
        ASSERT_GE(avformat_open_input(&raw, clip->c_str(), nullptr, nullptr), 0);
        FFMFormatContextPtr context(raw);
        ASSERT_GE(avformat_find_stream_info(context.get(), nullptr), 0);
        // Two indices that match no stream lead the list, so the real sound streams start at
        // position 2.
        std::vector<int> sound{99, -1};
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                sound.push_back(int(i));
            }
        }
        // Two placeholders plus at least two real streams; with fewer, a single pass would prove
        // nothing about several streams.
        ASSERT_GE(sound.size(), 4u);
        const auto together = FFMBase::sampledTimeBasesPerFrameForStreams(context.get(), sound, 2000);
        EXPECT_EQ(together.size(), sound.size() - 2);
        FFMPacketPtr packet(av_packet_alloc());
        // This read must come before the loop below, whose own sampling rewinds the demuxer and
        // would hide a position left in the middle of the file.
        ASSERT_GE(av_read_frame(context.get(), packet.get()), 0);
        // At most zero rather than exactly zero, since decoding times may start below zero when
        // pictures are reordered.
        EXPECT_LE(packet->dts, 0) << "rewound to the start";
        for (size_t k = 2; k < sound.size(); ++k) {
            const AVRational alone = FFMBase::sampledTimeBasesPerFrameForStream(context->streams[sound[k]],
                                                                                context.get(), 2000);
            ASSERT_GT(alone.den, 0);
            EXPECT_EQ(av_cmp_q(together.at(sound[k]), alone), 0) << "stream " << sound[k];
        }
    }
}

TEST(FFMBase, NoAudioStreamInAVideoOnlyFile)
{
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::OneFrameMp4);
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_open_input(&raw, clip.c_str(), nullptr, nullptr), 0);
    FFMFormatContextPtr context(raw);
    // An arbitrary value no stream can have, which shows that a failed lookup leaves the output
    // index untouched.
    int index = -7;
    EXPECT_EQ(FFMBase::firstStreamInContext(context.get(), AVMEDIA_TYPE_AUDIO, &index), nullptr);
    EXPECT_EQ(index, -7);
    EXPECT_EQ(FFMBase::firstStreamInContext(nullptr, AVMEDIA_TYPE_VIDEO, &index), nullptr);
}

// Encoders by name with the pixel formats they take, in FFmpeg's order; encoders that take any
// format (rawvideo) or no pictures at all (aac) list none and are not in the registry.
TEST(FFMBase, VideoEncodersWithTheirPixelFormats)
{
    const struct {
        const char* name;
        AVCodecID id;
        const char* longNameStart;
        // Compared element by element, so the order counts as well as the contents.
        std::vector<AVPixelFormat> formats;
    } cases[] = {
            {"mpeg4", AV_CODEC_ID_MPEG4, "MPEG-4 part 2", {AV_PIX_FMT_YUV420P}},
            {"prores_ks",
             AV_CODEC_ID_PRORES,
             "Apple ProRes",
             {AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUVA444P10LE}},
            {"png",
             AV_CODEC_ID_PNG,
             "PNG",
             {AV_PIX_FMT_RGB24, AV_PIX_FMT_RGBA, AV_PIX_FMT_RGB48BE, AV_PIX_FMT_RGBA64BE, AV_PIX_FMT_PAL8,
              AV_PIX_FMT_GRAY8, AV_PIX_FMT_YA8, AV_PIX_FMT_GRAY16BE, AV_PIX_FMT_YA16BE,
              AV_PIX_FMT_MONOBLACK}},
            {"mjpeg",
             AV_CODEC_ID_MJPEG,
             "MJPEG",
             {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV420P,
              AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P}},
    };
    const Dictionary registry = FFMBase::videoEncoderRegistry();
    const Dictionary valid =
            FFMVideoMediaTransformer::videoEncoderRegistryWithValidOutputPixelConversionMethods();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Dictionary* entry = registry.dictionary(c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->string(kFFMEncoderCodecNameKey), c.name);
        // rfind with position 0 tests for a prefix, leaving the rest of the long name free. A
        // missing name becomes an empty string and fails.
        EXPECT_EQ(entry->string(kFFMEncoderLongNameKey).value_or("").rfind(c.longNameStart, 0), 0u);
        EXPECT_EQ(entry->integerValue(kFFMEncoderCodecIdKey), c.id);
        const List* formats = entry->list(kFFMEncoderPixelFormatsKey);
        ASSERT_NE(formats, nullptr);
        std::vector<AVPixelFormat> listed;
        for (const Value& format : *formats)
            listed.push_back(AVPixelFormat(format.intValue()));
        EXPECT_EQ(listed, c.formats);
        ASSERT_NE(valid.dictionary(c.name), nullptr);
        // Filtering by available pixel conversions must leave these entries whole, with no format
        // dropped.
        EXPECT_EQ(*valid.dictionary(c.name), *entry);
    }
    // Two sound encoders, one that takes any format, and "h264", which FFmpeg uses as a decoder
    // name and not as an encoder's.
    for (const char* absent : {"rawvideo", "aac", "pcm_s16le", "h264"})
        EXPECT_FALSE(registry.contains(absent)) << absent;
    // libx264 is there when FFmpeg was built with it; then it takes 4:2:0 first.
    if (const Dictionary* x264 = registry.dictionary("libx264")) {
        EXPECT_EQ(x264->integerValue(kFFMEncoderCodecIdKey), AV_CODEC_ID_H264);
        ASSERT_NE(x264->list(kFFMEncoderPixelFormatsKey), nullptr);
        EXPECT_EQ(x264->list(kFFMEncoderPixelFormatsKey)->front().intValue(), AV_PIX_FMT_YUV420P);
    }
    // Covers whatever encoders this FFmpeg build offers: an entry that survives the filter must
    // still list at least one pixel format.
    for (const auto& [name, entry] : valid) {
        SCOPED_TRACE(name);
        ASSERT_NE(entry.dictionary(), nullptr);
        ASSERT_NE(entry.dictionary()->list(kFFMEncoderPixelFormatsKey), nullptr);
        EXPECT_FALSE(entry.dictionary()->list(kFFMEncoderPixelFormatsKey)->empty());
    }
}

} // namespace
} // namespace pellix
