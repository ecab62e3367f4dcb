// Numbering an MXF track's packets from its essence, on elements built byte by byte: MPEG-2
// pictures by GOP and temporal reference (and where a move starts decoding, open GOPs included),
// a cut GOP playing up to its first missing picture, numbers that do not fit refused; clip-wrapped
// intra pictures and PCM sound cut inside their element.
#include "readers/ffmpeg/FFMMXFEssenceIndex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pellix {
namespace {

using IndexBytes = std::vector<uint8_t>;

struct Picture {
    char type; // 'I', 'P' or 'B'
    int temporalReference;
    // A GOP header before it: 'o' open, 'c' closed, 0 none.
    char gop = 0;
};

// The pictures as frame-wrapped elements of one file (the bytes and the elements' places).
struct Essence {
    IndexBytes bytes;
    std::vector<FFMMXFElement> elements;

    FFMReadAt reader() const
    {
        return [this](int64_t offset, uint8_t* to, int64_t size) -> int64_t {
            if (offset < 0 || uint64_t(offset) > bytes.size()) {
                return -1;
            }
            const auto count = std::min<int64_t>(size, int64_t(bytes.size()) - offset);
            std::memcpy(to, bytes.data() + offset, size_t(count));
            return count;
        };
    }
};

Essence mpeg2(const std::vector<Picture>& pictures)
{
    Essence essence;
    for (const Picture& picture : pictures) {
        const auto start = int64_t(essence.bytes.size());
        if (picture.gop) {
            // time code 00:00:00:00 with its marker bit, then closed_gop and broken_link
            const uint8_t closed = picture.gop == 'c' ? 0x40 : 0x00;
            essence.bytes.insert(essence.bytes.end(), {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, closed});
        }
        const int type = picture.type == 'I' ? 1 : picture.type == 'P' ? 2 : 3;
        essence.bytes.insert(essence.bytes.end(),
                             {0x00, 0x00, 0x01, 0x00, uint8_t(picture.temporalReference >> 2),
                              uint8_t((picture.temporalReference & 3) << 6 | type << 3), 0xFF, 0xF8});
        essence.bytes.insert(essence.bytes.end(), 40, 0x11); // slices
        essence.elements.push_back({0x15010500, start, start, int64_t(essence.bytes.size()) - start, true});
    }
    return essence;
}

std::vector<int64_t> stampsOf(const FFMMXFEssenceIndex& index)
{
    std::vector<int64_t> stamps;
    for (const auto& packet : index.packets()) {
        stamps.push_back(packet.pts);
    }
    return stamps;
}

// Two GOPs of six pictures in decode order, the second one open or closed.
std::vector<Picture> twoGOPs(char second)
{
    return {{'I', 2, 'c'},    {'B', 0}, {'B', 1}, {'P', 5}, {'B', 3}, {'B', 4},
            {'I', 2, second}, {'B', 0}, {'B', 1}, {'P', 5}, {'B', 3}, {'B', 4}};
}

TEST(FFMMXFEssenceIndex, MPEG2PicturesAreNumberedByGOPAndTemporalReference)
{
    for (const char second : {'o', 'c'}) {
        SCOPED_TRACE(second == 'o' ? "open second GOP" : "closed second GOP");
        const Essence essence = mpeg2(twoGOPs(second));
        std::string why;
        const auto index = FFMMXFEssenceIndex::ofMPEG2Pictures(essence.elements, essence.reader(), why);
        ASSERT_TRUE(index) << why;
        EXPECT_EQ(stampsOf(*index), (std::vector<int64_t>{2, 0, 1, 5, 3, 4, 8, 6, 7, 11, 9, 10}));
        EXPECT_EQ(index->end(), 12);
        EXPECT_TRUE(index->packets()[6].key);
        EXPECT_FALSE(index->packets()[7].key);
        // A leading picture of an open GOP is decoded from the GOP before.
        EXPECT_EQ(index->startForPosition(6), second == 'o' ? 0u : 6u);
        EXPECT_EQ(index->startForPosition(8), 6u);
        EXPECT_EQ(index->startForPosition(5), 0u);
        EXPECT_EQ(index->startForPosition(50), 6u);
    }
}

TEST(FFMMXFEssenceIndex, ACutGOPPlaysToItsFirstMissingPicture)
{
    std::vector<Picture> pictures = twoGOPs('o');
    pictures.resize(10); // ... I8 B6 B7 P11: 9 and 10 are gone with the cut
    const Essence essence = mpeg2(pictures);
    std::string why;
    const auto index = FFMMXFEssenceIndex::ofMPEG2Pictures(essence.elements, essence.reader(), why);
    ASSERT_TRUE(index) << why;
    EXPECT_EQ(index->packets().size(), 10u);
    EXPECT_EQ(index->end(), 9);
    EXPECT_EQ(index->startForPosition(20), 6u); // the last whole picture, 8
    EXPECT_EQ(index->startForPosition(7), 0u);
}

TEST(FFMMXFEssenceIndex, NumbersThatDoNotFitAreRefused)
{
    struct Case {
        const char* name;
        std::vector<Picture> pictures;
    } cases[] = {
            {"a number twice", {{'I', 0, 'c'}, {'P', 2}, {'B', 0}, {'I', 0, 'c'}, {'P', 1}}},
            {"a number past its GOP", {{'I', 0, 'c'}, {'P', 3}, {'B', 1}, {'I', 0, 'c'}, {'P', 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Essence essence = mpeg2(c.pictures);
        std::string why;
        EXPECT_FALSE(FFMMXFEssenceIndex::ofMPEG2Pictures(essence.elements, essence.reader(), why));
        EXPECT_FALSE(why.empty());
    }
    Essence noPicture = mpeg2({{'I', 0, 'c'}});
    noPicture.bytes.assign(noPicture.bytes.size(), 0x22);
    std::string why;
    EXPECT_FALSE(FFMMXFEssenceIndex::ofMPEG2Pictures(noPicture.elements, noPicture.reader(), why));
}

TEST(FFMMXFEssenceIndex, ACutElementKeepsItsWholePicturesAndSamples)
{
    // Clip-wrapped: 1000-byte pictures, the file ending 10.5 pictures into the element.
    const std::vector<FFMMXFElement> pictures{{0x15010500, 0, 20, 10500, false}};
    const FFMMXFEssenceIndex intra = FFMMXFEssenceIndex::ofIntraPictures(pictures, 1000);
    ASSERT_EQ(intra.packets().size(), 10u);
    EXPECT_EQ(intra.packets()[9].offset, 20 + 9000);
    EXPECT_EQ(intra.end(), 10);
    EXPECT_EQ(intra.startForPosition(7), 7u);

    // 24-bit mono sound, one 1920-sample element an edit unit, the third cut inside its 101st sample.
    const std::vector<FFMMXFElement> sound{{0x16010300, 0, 20, 5760, true},
                                           {0x16010300, 5780, 5800, 5760, true},
                                           {0x16010300, 11560, 11580, 302, false}};
    const FFMMXFEssenceIndex pcm = FFMMXFEssenceIndex::ofPCM(sound, 3, 1920);
    EXPECT_EQ(stampsOf(pcm), (std::vector<int64_t>{0, 1920, 3840}));
    EXPECT_EQ(pcm.packets()[2].size, 300);
    EXPECT_EQ(pcm.end(), 3940);
    EXPECT_EQ(pcm.startForPosition(3000), 1u);
}

} // namespace
} // namespace pellix
