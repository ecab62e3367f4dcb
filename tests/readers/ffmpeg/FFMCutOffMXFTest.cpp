// MXF files cut off before their footer, as a recording that ended with the camera's power is:
// no index tables. Read straight through, every picture comes under its own number, and moves and
// steps back land on the frame they name, as in the whole file; the sound keeps to the pictures'
// edit units. Pictures carry their frame number as a barcode, sound its edit unit's number as
// its level.
#include "app/BarcodeVideo.h"
#include "readers/ffmpeg/ReaderHarness.h"
#include "support/FrameBarcode.h"
#include "support/RunFFmpeg.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace pellix {
namespace {

constexpr int kSamplesPerFrame = 48000 / 25;
constexpr int kBarcodeFrames = 1 << test::kFrameBarcodeBits;
constexpr const char* kStartTimecode = "01:00:00:00";

enum class Clip {
    Mpeg2OP1a,    // 320x180 MPEG-2 4:2:2, GOP 12 with two B-frames, 12 s (a body partition), PCM sound
    AvcIntraAtom, // 1440x1080 AVC-Intra 50 OP-Atom, 3 s, and its PCM sound file
    DvAtom,       // 720x576 DV OP-Atom, 3 s, and its PCM sound file
};

enum class Cut {
    None,               // the whole file, index tables and all
    MidGOP,             // at 60 % of its bytes
    AfterBodyPartition, // just after its last body partition (OP-Atom: and two pictures' worth)
    InsideLastElement,  // MPEG-2: in the middle of a picture element; OP-Atom: on a picture's end
};

struct CutCase {
    Clip clip;
    Cut cut;
};

std::string nameOf(const ::testing::TestParamInfo<CutCase>& info)
{
    static const char* clips[] = {"Mpeg2OP1a", "AvcIntraOPAtom", "DvOPAtom"};
    static const char* cuts[] = {"Whole", "MidGOP", "AfterBodyPartition", "InsideLastElement"};
    return std::string(clips[int(info.param.clip)]) + "_" + cuts[int(info.param.cut)];
}

using Bytes = std::vector<char>;

Bytes contentsOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes under a temporary name and renames into place: test processes run side by side.
bool writeOnce(const std::filesystem::path& path, const char* bytes, size_t size)
{
    if (std::filesystem::exists(path)) {
        return true;
    }
    const auto temporary =
            path.parent_path() / (".tmp-" + std::to_string(::getpid()) + path.filename().string());
    std::ofstream(temporary, std::ios::binary).write(bytes, std::streamsize(size));
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

bool ffmpegOnce(std::vector<std::string> arguments, const std::filesystem::path& path)
{
    if (std::filesystem::exists(path)) {
        return true;
    }
    const auto temporary =
            path.parent_path() / (".tmp-" + std::to_string(::getpid()) + path.filename().string());
    arguments.push_back(temporary.string());
    std::error_code error;
    if (!test::runFFmpeg(arguments, std::chrono::seconds(120))) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, path, error);
    return !error;
}

// Sound whose level tells the edit unit it belongs to: (n + 1) / 512 through edit unit n.
std::string numberedSound(int seconds)
{
    return "aevalsrc=exprs='(floor(t*25)+1)/512':sample_rate=48000:duration=" + std::to_string(seconds);
}

int editUnitOfLevel(float level)
{
    return int(std::lround(level * 512.0f)) - 1;
}

// One KLV packet of a well-formed file, as this test's own reading of the layout it cuts.
struct Packet {
    size_t key = 0;
    size_t value = 0;
    size_t length = 0;
    const uint8_t* label = nullptr;
};

std::vector<Packet> packetsOf(const Bytes& bytes)
{
    std::vector<Packet> packets;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t at = 0;
    while (at + 17 <= bytes.size() && data[at] == 0x06 && data[at + 1] == 0x0E) {
        Packet packet{at, at + 17, data[at + 16], data + at};
        if (packet.length >= 0x80) {
            const size_t count = packet.length & 0x7F;
            packet.length = 0;
            for (size_t i = 0; i < count; ++i) {
                packet.length = packet.length << 8 | data[at + 17 + i];
            }
            packet.value += count;
        }
        packets.push_back(packet);
        at = packet.value + packet.length;
    }
    return packets;
}

bool isPictureElement(const Packet& packet)
{
    return packet.label[4] == 0x01 && packet.label[8] == 0x0D && packet.label[10] == 0x03 &&
           (packet.label[12] == 0x15 || packet.label[12] == 0x18);
}

bool isSoundElement(const Packet& packet)
{
    return packet.label[4] == 0x01 && packet.label[8] == 0x0D && packet.label[10] == 0x03 &&
           packet.label[12] == 0x16;
}

bool isBodyPartition(const Packet& packet)
{
    return packet.label[4] == 0x02 && packet.label[5] == 0x05 && packet.label[13] == 0x03;
}

// The picture file and sound file of a clip, whole or cut, and how many whole pictures the cut
// leaves (long GOP: the B-frames just before the cut may go with the anchor they need).
struct CutClip {
    std::filesystem::path pictures;
    std::filesystem::path sound;
    int wholePictures = 0;
    int totalPictures = 0;
};

class CutClips {
public:
    static std::optional<CutClip> make(const CutCase& c)
    {
        const auto folder = std::filesystem::path(PELLIX_BINARY_DIR) / "test-fixtures" / "cut-mxf-v1";
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        const auto whole = wholeClip(folder, c.clip);
        if (!whole) {
            return std::nullopt;
        }
        if (c.cut == Cut::None) {
            return whole;
        }
        const Bytes pictures = contentsOf(whole->pictures);
        const auto layout = packetsOf(pictures);
        const size_t at = cutOffset(pictures, layout, c, whole->totalPictures);
        if (at == 0) {
            return std::nullopt;
        }
        const std::string tag = std::to_string(int(c.cut));
        CutClip cut;
        cut.totalPictures = whole->totalPictures;
        cut.pictures = folder / (whole->pictures.stem().string() + "-cut" + tag + ".mxf");
        if (!writeOnce(cut.pictures, pictures.data(), at)) {
            return std::nullopt;
        }
        cut.wholePictures = wholePicturesBefore(layout, at, whole->totalPictures);
        cut.sound = whole->sound;
        if (cut.sound != whole->pictures) {
            // The sound file ends where its pictures do: at the same share of its essence.
            const Bytes sound = contentsOf(whole->sound);
            const Packet essence = firstMatching(packetsOf(sound), isSoundElement);
            const Packet picture = firstMatching(layout, isPictureElement);
            const double share = double(at - picture.value) / double(picture.length);
            const auto soundAt = size_t(double(essence.value) + share * double(essence.length));
            cut.sound = folder / (whole->sound.stem().string() + "-cut" + tag + ".mxf");
            if (!writeOnce(cut.sound, sound.data(), std::min(soundAt, sound.size()))) {
                return std::nullopt;
            }
        } else {
            cut.sound = cut.pictures;
        }
        return cut;
    }

private:
    static std::optional<CutClip> wholeClip(const std::filesystem::path& folder, Clip clip)
    {
        CutClip made;
        const int seconds = clip == Clip::Mpeg2OP1a ? 12 : 3;
        made.totalPictures = seconds * 25;
        const std::vector<std::string> sound = {"-f", "lavfi", "-i", numberedSound(seconds)};
        auto picturesFrom = [&](const std::string& size) {
            return std::vector<std::string>{"-f", "lavfi", "-i", test::barcodeVideo(seconds, size)};
        };
        auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        const std::vector<std::string> timecode = {"-timecode", kStartTimecode};
        switch (clip) {
        case Clip::Mpeg2OP1a:
            made.pictures = made.sound = folder / "mpeg2-op1a.mxf";
            if (!ffmpegOnce(with(with(picturesFrom("320:180"), sound),
                                 with({"-c:v", "mpeg2video", "-pix_fmt", "yuv422p", "-g", "12", "-bf", "2",
                                       "-b:v", "4M", "-c:a", "pcm_s24le", "-f", "mxf"},
                                      timecode)),
                            made.pictures)) {
                return std::nullopt;
            }
            return made;
        case Clip::AvcIntraAtom:
        case Clip::DvAtom: {
            const bool avc = clip == Clip::AvcIntraAtom;
            made.pictures = folder / (avc ? "avcintra-v.mxf" : "dv-v.mxf");
            made.sound = folder / (avc ? "avcintra-a1.mxf" : "dv-a1.mxf");
            const auto coding = avc ? std::vector<std::string>{"-c:v",        "libx264",         "-pix_fmt",
                                                               "yuv420p10le", "-avcintra-class", "50"}
                                    : std::vector<std::string>{"-c:v", "dvvideo", "-pix_fmt", "yuv420p"};
            if (!ffmpegOnce(with(with(picturesFrom(avc ? "1440:1080" : "720:576"), coding),
                                 with(timecode, {"-f", "mxf_opatom"})),
                            made.pictures) ||
                !ffmpegOnce(
                        with(sound, {"-c:a", "pcm_s24le", "-f", "mxf_opatom", "-mxf_audio_edit_rate", "25"}),
                        made.sound)) {
                return std::nullopt;
            }
            return made;
        }
        }
        return std::nullopt;
    }

    template <class Match>
    static Packet firstMatching(const std::vector<Packet>& layout, Match match)
    {
        const auto found = std::find_if(layout.begin(), layout.end(), match);
        return found == layout.end() ? Packet{} : *found;
    }

    static bool clipWrapped(const std::vector<Packet>& layout)
    {
        return std::count_if(layout.begin(), layout.end(), isPictureElement) == 1;
    }

    static size_t cutOffset(const Bytes& bytes, const std::vector<Packet>& layout, const CutCase& c,
                            int total)
    {
        std::vector<Packet> pictures;
        std::copy_if(layout.begin(), layout.end(), std::back_inserter(pictures), isPictureElement);
        if (pictures.empty()) {
            return 0;
        }
        const Packet& first = pictures.front();
        // OP-Atom files hold their pictures in one element, each of the same size.
        const size_t pictureBytes = first.length / size_t(total);
        switch (c.cut) {
        case Cut::None:
            return bytes.size();
        case Cut::MidGOP:
            return bytes.size() * 6 / 10;
        case Cut::AfterBodyPartition: {
            size_t after = 0;
            for (const Packet& packet : layout) {
                after = isBodyPartition(packet) && packet.key > first.key ? packet.key : after;
            }
            if (clipWrapped(layout)) {
                return first.value + 2 * pictureBytes + pictureBytes / 3;
            }
            const auto next = std::find_if(layout.begin(), layout.end(), [&](const Packet& packet) {
                return packet.key > after && (isPictureElement(packet) || isSoundElement(packet));
            });
            return after == 0 || next == layout.end() ? 0 : next->key;
        }
        case Cut::InsideLastElement:
            if (clipWrapped(layout)) {
                return first.value + 40 * pictureBytes;
            }
            return pictures[pictures.size() * 2 / 3].value + pictures[pictures.size() * 2 / 3].length / 2;
        }
        return 0;
    }

    static int wholePicturesBefore(const std::vector<Packet>& layout, size_t at, int total)
    {
        const bool clipWrapping = clipWrapped(layout);
        int whole = 0;
        for (const Packet& packet : layout) {
            if (!isPictureElement(packet)) {
                continue;
            }
            if (packet.value + packet.length <= at) {
                ++whole;
            } else if (clipWrapping && packet.value < at) {
                // clip-wrapped: the pictures wholly before the cut
                whole += int(uint64_t(at - packet.value) * uint64_t(total) / packet.length);
            }
        }
        return whole;
    }
};

// The number a picture's barcode shows ('2vuy': the luma of each block's centre); -1 without one.
int barcodeOf(const AVMAssetTrackReader::FrameRef& frame)
{
    const auto* video = dynamic_cast<const AVMVideoMediaFrame*>(frame.get());
    const auto image = video ? video->coreVideoCapableImage() : nullptr;
    if (!image || !image->pixelBuffer()) {
        return -1;
    }
    const PixelBuffer& buffer = *image->pixelBuffer();
    const auto* base = static_cast<const uint8_t*>(buffer.baseAddress());
    return test::readFrameBarcode(
            int(buffer.width()), int(buffer.height()),
            [&](int x, int y) { return int(base[size_t(y) * buffer.bytesPerRow() + size_t(x) * 2 + 1]); },
            110);
}

int64_t numberOf(const AVMAssetTrackReader::FrameRef& frame)
{
    return frame ? int64_t(frame->naturalTimeRange().start) : -1;
}

// The first sample of a sound frame and its samples (mono float).
int64_t firstSampleOf(const AVMMediaFrame& frame)
{
    const AVMTimeRange& range = frame.naturalTimeRange();
    return int64_t(std::llround(double(range.start) * double(range.timeBase.seconds) * 48000.0 /
                                double(range.timeBase.clockTicks)));
}

std::vector<float> samplesOf(const AVMMediaFrame& frame)
{
    const auto* sound = dynamic_cast<const AVMAudioMediaFrame*>(&frame);
    if (!sound || sound->bytesPerBufferEntry() != sizeof(float)) {
        return {};
    }
    std::vector<float> samples(sound->bufferEntries());
    std::memcpy(samples.data(), sound->audioBuffer(), samples.size() * sizeof(float));
    return samples;
}

// Every sound frame's sample in the middle of each edit unit it holds tells that edit unit;
// the frames follow one another from the first; answers the samples read.
int64_t expectSoundInItsEditUnits(const std::vector<AVMAssetTrackReader::FrameRef>& frames, int64_t from)
{
    int64_t next = from;
    for (const auto& frame : frames) {
        const int64_t first = firstSampleOf(*frame);
        const std::vector<float> samples = samplesOf(*frame);
        EXPECT_EQ(first, next) << "sound frame out of place";
        for (size_t i = 0; i < samples.size(); ++i) {
            const int64_t sample = first + int64_t(i);
            if (sample % kSamplesPerFrame == kSamplesPerFrame / 2) {
                EXPECT_EQ(editUnitOfLevel(samples[i]), sample / kSamplesPerFrame) << "sample " << sample;
            }
        }
        next = first + int64_t(samples.size());
    }
    return next - from;
}

AVMAssetTrackReader::FrameRef pictureAfterMove(test::ReaderSetup& setup, int64_t frame)
{
    return test::firstFrameAfterMove(setup, [&](AVMAssetTrackReader::MoveCompletion done) {
        setup.reader->repositionReadHeadToFrameAtIndex(uint64_t(frame), std::move(done));
    });
}

AVMAssetTrackReader::FrameRef pictureAfterStepBack(test::ReaderSetup& setup)
{
    return test::firstFrameAfterMove(setup, [&](AVMAssetTrackReader::MoveCompletion done) {
        auto* reader = static_cast<FFMVideoAssetTrackReader*>(setup.reader.get());
        reader->advanceReadHeadByNumberOfFrames(-1, std::move(done));
    });
}

std::string startTimecodeOf(const std::filesystem::path& clip)
{
    std::string why;
    FFMFormatContextPtr context = FFMOpenFile(clip, why);
    const AVDictionaryEntry* entry =
            context ? av_dict_get(context->metadata, "timecode", nullptr, 0) : nullptr;
    return entry ? entry->value : "";
}

class FFMCutOffMXF : public ::testing::TestWithParam<CutCase> {};

// Straight through, every picture shows the number it comes under, from 0 up to the last whole
// one, where the clip ends (the start timecode kept, so each picture's timecode is its own), and
// the sound follows in its edit units; 30 moves to frames picked at random and 10 steps back land
// on their frame, and sound moved to a frame's time starts with that frame's edit unit.
TEST_P(FFMCutOffMXF, EveryPictureUnderItsOwnNumber)
{
    const auto clip = CutClips::make(GetParam());
    if (!clip) {
        GTEST_SKIP() << "ffmpeg cannot make this clip here";
    }
    EXPECT_EQ(startTimecodeOf(clip->pictures), kStartTimecode);

    auto pictures = test::makeReader(clip->pictures, AVMMediaTypeVideo);
    ASSERT_TRUE(pictures.reader && pictures.reader->readerConfigured());
    ASSERT_TRUE(test::readToEnd(pictures));
    const auto frames = pictures.delegate->frames();
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(numberOf(frames[i]), int64_t(i)) << "picture " << i << " of " << frames.size();
        ASSERT_EQ(barcodeOf(frames[i]), int(i % kBarcodeFrames)) << "picture " << i;
    }
    const int count = int(frames.size());
    const bool longGOP = GetParam().clip == Clip::Mpeg2OP1a && GetParam().cut != Cut::None;
    if (GetParam().cut == Cut::None) {
        EXPECT_EQ(count, clip->totalPictures);
    } else {
        EXPECT_LE(count, clip->wholePictures);
        EXPECT_GE(count, longGOP ? clip->wholePictures - 2 : clip->wholePictures);
    }
    ASSERT_GT(count, 0);
    // The clip lasts to its last whole picture (the edit rate is the time base).
    EXPECT_EQ(pictures.track->naturalTimeRange().duration, uint64_t(count));

    std::mt19937 random(uint32_t(count * 31 + int(GetParam().cut)));
    std::uniform_int_distribution<int> anyFrame(0, count - 1);
    for (int move = 0; move < 30; ++move) {
        const int wanted = anyFrame(random);
        const auto frame = pictureAfterMove(pictures, wanted);
        ASSERT_NE(frame, nullptr) << "move to " << wanted;
        EXPECT_EQ(numberOf(frame), wanted);
        EXPECT_EQ(barcodeOf(frame), wanted % kBarcodeFrames) << "move to " << wanted;
    }
    const int from = std::uniform_int_distribution<int>(std::min(10, count - 1), count - 1)(random);
    ASSERT_NE(pictureAfterMove(pictures, from), nullptr);
    for (int step = 1; step <= std::min(10, from); ++step) {
        const auto frame = pictureAfterStepBack(pictures);
        ASSERT_NE(frame, nullptr) << "step back to " << from - step;
        EXPECT_EQ(numberOf(frame), from - step);
        EXPECT_EQ(barcodeOf(frame), (from - step) % kBarcodeFrames) << "step back to " << from - step;
    }

    auto sound = test::makeReader(clip->sound, AVMMediaTypeAudio);
    ASSERT_TRUE(sound.reader && sound.reader->readerConfigured());
    ASSERT_TRUE(test::readToEnd(sound));
    const int64_t samples = expectSoundInItsEditUnits(sound.delegate->frames(), 0);
    EXPECT_GE(samples, int64_t(count - 1) * kSamplesPerFrame) << "the sound ends before the pictures";
    for (int move = 0; move < 10; ++move) {
        const int wanted = anyFrame(random);
        const auto first = test::firstFrameAfterMove(sound, [&](AVMAssetTrackReader::MoveCompletion done) {
            sound.reader->repositionReadHeadToTimeLocation(wanted / 25.0, std::move(done));
        });
        ASSERT_NE(first, nullptr) << "sound moved to frame " << wanted;
        const int64_t at = firstSampleOf(*first);
        EXPECT_LE(at, int64_t(wanted) * kSamplesPerFrame + kSamplesPerFrame / 2);
        expectSoundInItsEditUnits({first}, at);
    }
}

INSTANTIATE_TEST_SUITE_P(
        Clips, FFMCutOffMXF,
        ::testing::Values(CutCase{Clip::Mpeg2OP1a, Cut::None}, CutCase{Clip::Mpeg2OP1a, Cut::MidGOP},
                          CutCase{Clip::Mpeg2OP1a, Cut::AfterBodyPartition},
                          CutCase{Clip::Mpeg2OP1a, Cut::InsideLastElement},
                          CutCase{Clip::AvcIntraAtom, Cut::None}, CutCase{Clip::AvcIntraAtom, Cut::MidGOP},
                          CutCase{Clip::AvcIntraAtom, Cut::AfterBodyPartition},
                          CutCase{Clip::AvcIntraAtom, Cut::InsideLastElement},
                          CutCase{Clip::DvAtom, Cut::None}, CutCase{Clip::DvAtom, Cut::MidGOP},
                          CutCase{Clip::DvAtom, Cut::AfterBodyPartition},
                          CutCase{Clip::DvAtom, Cut::InsideLastElement}),
        nameOf);

} // namespace
} // namespace pellix
