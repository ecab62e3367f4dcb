// The walk over an MXF file's KLV packets on files built byte by byte: whether it ends in its
// footer, and which essence elements it holds, the walk stopping at the last whole packet for
// every kind of damage at the end and never reading outside the file.
#include "readers/ffmpeg/FFMMXFEssenceScan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pellix {
namespace {

using ScanBytes = std::vector<uint8_t>;

// The first 13 bytes of a 16-byte key; whoever appends it must add the last three, the first of
// which tells the kind of pack.
constexpr uint8_t kPartition[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01,
                                    0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};
// The first 12 bytes of an element's key; the track number, high byte first, fills the other four.
constexpr uint8_t kElement[12] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01};
// The scan is expected to report these same numbers as each element's track.
constexpr uint32_t kPictures = 0x15010500;
constexpr uint32_t kSound = 0x16010300;

void append(ScanBytes& bytes, const uint8_t* data, size_t size)
{
    bytes.insert(bytes.end(), data, data + size);
}

// Writes a BER long-form length: a byte with the top bit set and the count of length bytes, then
// the length, high byte first. 300 in four bytes becomes 84 00 00 01 2C.
void appendLength(ScanBytes& bytes, uint64_t length, int lengthBytes = 4)
{
    bytes.push_back(uint8_t(0x80 | lengthBytes));
    for (int i = lengthBytes - 1; i >= 0; --i) {
        // Bytes above the eighth are written as zero, since shifting a 64-bit value by 64 or more
        // is undefined.
        bytes.push_back(i < 8 ? uint8_t(length >> (8 * i)) : 0);
    }
}

// A partition pack of the kind (2 header, 3 body, 4 footer) naming the footer's offset.
void appendPartition(ScanBytes& bytes, uint8_t kind, uint64_t footer = 0)
{
    append(bytes, kPartition, sizeof kPartition);
    bytes.insert(bytes.end(), {kind, 0x04, 0x00});
    ScanBytes value(88, 0);
    for (int i = 0; i < 8; ++i) {
        // The footer's offset takes bytes 24 to 31 of the value, high byte first.
        value[24 + i] = uint8_t(footer >> (8 * (7 - i)));
    }
    appendLength(bytes, value.size());
    append(bytes, value.data(), value.size());
}

// An essence element whose length says declared bytes, of which present follow.
void appendElement(ScanBytes& bytes, uint32_t track, size_t declared, size_t present, uint8_t fill = 0xAB)
{
    append(bytes, kElement, sizeof kElement);
    for (int i = 3; i >= 0; --i) {
        bytes.push_back(uint8_t(track >> (8 * i)));
    }
    appendLength(bytes, declared);
    bytes.insert(bytes.end(), present, fill);
}

void appendElement(ScanBytes& bytes, uint32_t track, size_t size)
{
    appendElement(bytes, track, size, size);
}

// A file's head: its header partition, whose footer offset is set later, and two content packages.
ScanBytes headAndTwoPackages()
{
    ScanBytes bytes;
    appendPartition(bytes, 0x02);
    appendElement(bytes, kPictures, 300);
    appendElement(bytes, kSound, 96);
    appendElement(bytes, kPictures, 200);
    appendElement(bytes, kSound, 96);
    return bytes;
}

// One damaged or whole file and what the scan must say of it; the name labels a failure.
struct ScanCase {
    const char* name;
    ScanBytes bytes;
    bool footer;
    // The elements found: track, bytes present, whole.
    std::vector<std::tuple<uint32_t, int64_t, bool>> elements;
};

std::vector<ScanCase> cases()
{
    std::vector<ScanCase> all;
    {
        ScanBytes bytes = headAndTwoPackages();
        const uint64_t footer = bytes.size();
        appendPartition(bytes, 0x04);
        for (int i = 0; i < 8; ++i) {
            // The header is the first packet, so its footer field starts after 16 key bytes, 5
            // length bytes and 24 bytes of value, at byte 45. It is patched here because the
            // footer's place is known only once the packages are in.
            bytes[16 + 5 + 24 + i] = uint8_t(footer >> (8 * (7 - i)));
        }
        all.push_back(
                {"footer named by the header",
                 bytes,
                 true,
                 {{kPictures, 300, true}, {kSound, 96, true}, {kPictures, 200, true}, {kSound, 96, true}}});
    }
    {
        ScanBytes bytes = headAndTwoPackages();
        // Sets the highest of the eight offset bytes, which makes the offset 2 to the power 60.
        bytes[16 + 5 + 24] = 0x10; // the footer it names lies past the end
        // The cut element is still listed, with the 180 bytes that are there and not the 300
        // declared, and marked as not whole.
        appendElement(bytes, kPictures, 300, 180);
        all.push_back({"cut inside an element",
                       bytes,
                       false,
                       {{kPictures, 300, true},
                        {kSound, 96, true},
                        {kPictures, 200, true},
                        {kSound, 96, true},
                        {kPictures, 180, false}}});
    }
    {
        ScanBytes bytes = headAndTwoPackages();
        // Ten bytes are too few for a key, so this fragment adds no element to the list.
        append(bytes, kElement, 10);
        all.push_back(
                {"cut inside a key",
                 bytes,
                 false,
                 {{kPictures, 300, true}, {kSound, 96, true}, {kPictures, 200, true}, {kSound, 96, true}}});
    }
    {
        ScanBytes bytes = headAndTwoPackages();
        append(bytes, kElement, sizeof kElement);
        // The key is complete here, but 0x84 promises four length bytes and one follows. Without a
        // length there is no element to list, not even a cut one.
        bytes.insert(bytes.end(), {0x15, 0x01, 0x05, 0x00, 0x84, 0x00});
        all.push_back(
                {"cut inside a length",
                 bytes,
                 false,
                 {{kPictures, 300, true}, {kSound, 96, true}, {kPictures, 200, true}, {kSound, 96, true}}});
    }
    {
        ScanBytes bytes;
        appendPartition(bytes, 0x02);
        appendElement(bytes, kPictures, 64);
        append(bytes, kElement, sizeof kElement);
        bytes.insert(bytes.end(), {0x15, 0x01, 0x05, 0x00});
        // The nine bytes are all zero, so a walk that accepted them would list an extra, empty
        // element.
        appendLength(bytes, 0, 9); // longer than any length the walk takes
        bytes.insert(bytes.end(), 64, 0);
        all.push_back({"nine length bytes", bytes, false, {{kPictures, 64, true}}});
    }
    {
        ScanBytes bytes;
        appendPartition(bytes, 0x02);
        appendElement(bytes, kPictures, 64);
        append(bytes, kElement, sizeof kElement);
        bytes.insert(bytes.end(), {0x15, 0x01, 0x05, 0x00});
        // Added to an offset, this length would overflow. The element must come out clipped to the
        // 40 bytes left in the file.
        appendLength(bytes, UINT64_MAX, 8);
        bytes.insert(bytes.end(), 40, 0);
        all.push_back(
                {"a length past any file", bytes, false, {{kPictures, 64, true}, {kPictures, 40, false}}});
    }
    {
        ScanBytes bytes;
        appendPartition(bytes, 0x02);
        appendElement(bytes, kPictures, 64);
        // The walk must end at the zeros and not search for the next key: the whole element behind
        // them stays out of the list.
        bytes.insert(bytes.end(), 200, 0x00);
        appendElement(bytes, kPictures, 64);
        all.push_back({"zeros where a key belongs", bytes, false, {{kPictures, 64, true}}});
    }
    {
        ScanBytes bytes = headAndTwoPackages();
        // a random index pack closes the file: key, length, one entry, its own length
        const size_t start = bytes.size();
        // The header names footer offset 0 and no footer partition is written, so the answer true
        // rests on this closing pack alone.
        append(bytes, kPartition, sizeof kPartition);
        bytes.insert(bytes.end(), {0x11, 0x01, 0x00});
        appendLength(bytes, 16);
        bytes.insert(bytes.end(), 12, 0);
        // The pack's length counts its own four bytes too: 16 of key, 5 of length, 12 of entry and
        // 4 make 37.
        const auto length = uint32_t(bytes.size() + 4 - start);
        bytes.insert(bytes.end(),
                     {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)});
        all.push_back(
                {"random index pack at the end",
                 bytes,
                 true,
                 {{kPictures, 300, true}, {kSound, 96, true}, {kPictures, 200, true}, {kSound, 96, true}}});
    }
    {
        // The element at the end is well formed, but the file does not open with a partition key,
        // so nothing may be listed.
        ScanBytes bytes(300, 0x06);
        appendElement(bytes, kPictures, 64);
        all.push_back({"no header partition", bytes, false, {}});
    }
    return all;
}

TEST(FFMMXFEssenceScan, EndsAtTheLastWholePacketReadingOnlyInsideTheFile)
{
    for (const ScanCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const ScanBytes& bytes = c.bytes;
        bool readOutside = false;
        // Stricter than a file: a request reaching past the end fails whole instead of coming back
        // short, and is remembered. The flag catches a stray read even when the scan copes with
        // the failure.
        const FFMReadAt read = [&](int64_t offset, uint8_t* to, int64_t size) -> int64_t {
            if (offset < 0 || size < 0 || uint64_t(offset) + uint64_t(size) > bytes.size()) {
                readOutside = true;
                return -1;
            }
            std::memcpy(to, bytes.data() + offset, size_t(size));
            return size;
        };
        const FFMMXFEssenceScan scan(read, int64_t(bytes.size()));
        EXPECT_EQ(scan.endsWithFooter(), c.footer);
        const std::vector<FFMMXFElement> elements = scan.essenceElements();
        // Must stop the test on a mismatch, as the loop below indexes both lists by the same i.
        ASSERT_EQ(elements.size(), c.elements.size());
        for (size_t i = 0; i < elements.size(); ++i) {
            EXPECT_EQ(elements[i].track, std::get<0>(c.elements[i])) << "element " << i;
            EXPECT_EQ(elements[i].size, std::get<1>(c.elements[i])) << "element " << i;
            EXPECT_EQ(elements[i].whole, std::get<2>(c.elements[i])) << "element " << i;
            // Holds for cut elements as well: the reported size is what is present, so a value
            // never runs past the file.
            EXPECT_LE(uint64_t(elements[i].valueOffset + elements[i].size), bytes.size());
        }
        EXPECT_FALSE(readOutside);
    }
}

} // namespace
} // namespace pellix
