#include "readers/ffmpeg/FFMMXFEssenceScan.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pellix {

namespace {

using Key = std::array<uint8_t, 16>;

// The longest run-in before the header partition the format allows.
constexpr int64_t kLongestRunIn = 65536;
// Every key is a SMPTE universal label.
constexpr uint8_t kLabelPrefix[4] = {0x06, 0x0E, 0x2B, 0x34};
// Partition packs: bytes 13 and 14 tell the kind (2 header, 3 body, 4 footer) and its status.
constexpr uint8_t kPartitionPack[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01,
                                        0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};
constexpr uint8_t kHeaderPartition = 0x02;
constexpr uint8_t kFooterPartition = 0x04;
constexpr uint8_t kRandomIndexPack = 0x11;
// Where the footer partition's offset stands in a partition pack's value: after the versions,
// the KAG size and this and the previous partition's offsets.
constexpr int64_t kFooterOffsetInPack = 2 + 2 + 4 + 8 + 8;
// Generic-container essence elements: 06 0E 2B 34 01 02 01 vv 0D 01 03 01, then the track.
constexpr uint8_t kEssenceElement[12] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02,
                                         0x01, 0x00, 0x0D, 0x01, 0x03, 0x01};

// Whether the bytes start the label, byte 7 (the registry version) aside.
bool matchesLabel(const uint8_t* bytes, const uint8_t* label, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (i != 7 && bytes[i] != label[i]) {
            return false;
        }
    }
    return true;
}

bool isPartitionPack(const uint8_t* key, uint8_t kind)
{
    return matchesLabel(key, kPartitionPack, sizeof kPartitionPack) && key[13] == kind;
}

bool isEssenceElement(const uint8_t* key)
{
    return matchesLabel(key, kEssenceElement, sizeof kEssenceElement);
}

uint64_t bigEndian(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

} // namespace

FFMMXFEssenceScan::FFMMXFEssenceScan(FFMReadAt read, int64_t fileSize)
    : read_(std::move(read)), fileSize_(std::max<int64_t>(fileSize, 0))
{
    headerOffset_ = read_ ? findHeaderPartition() : -1;
}

bool FFMMXFEssenceScan::readExactly(int64_t offset, uint8_t* to, int64_t size) const
{
    if (offset < 0 || size < 0 || offset > fileSize_ || size > fileSize_ - offset) {
        return false;
    }
    int64_t done = 0;
    while (done < size) {
        const int64_t got = read_(offset + done, to + done, size - done);
        if (got <= 0) {
            return false;
        }
        done += got;
    }
    return true;
}

int64_t FFMMXFEssenceScan::findHeaderPartition() const
{
    uint8_t first[16];
    if (readExactly(0, first, sizeof first) && isPartitionPack(first, kHeaderPartition)) {
        return 0; // no run-in, as nearly always
    }
    const int64_t span = std::min<int64_t>(fileSize_, kLongestRunIn + 16);
    std::vector<uint8_t> bytes(size_t(std::max<int64_t>(span, 0)));
    if (span < 16 || !readExactly(0, bytes.data(), span)) {
        return -1;
    }
    for (int64_t at = 0; at + 16 <= span; ++at) {
        if (isPartitionPack(&bytes[size_t(at)], kHeaderPartition)) {
            return at;
        }
    }
    return -1;
}

bool FFMMXFEssenceScan::endsWithFooter() const
{
    if (!isMXF()) {
        return false;
    }
    // The footer partition named by the header partition pack (offsets count from the header).
    uint8_t pack[16 + 9 + kFooterOffsetInPack + 8];
    if (readExactly(headerOffset_, pack, sizeof pack)) {
        const int lengthBytes = pack[16] >= 0x80 ? pack[16] & 0x7F : 0;
        const int64_t field = 17 + lengthBytes + kFooterOffsetInPack;
        if (lengthBytes <= 8 && field + 8 <= int64_t(sizeof pack)) {
            const uint64_t footer = bigEndian(pack + field, 8);
            uint8_t key[16];
            if (footer > 0 && footer < uint64_t(fileSize_) &&
                readExactly(headerOffset_ + int64_t(footer), key, 16) &&
                isPartitionPack(key, kFooterPartition)) {
                return true;
            }
        }
    }
    // A random index pack ends the file, its last four bytes giving its length.
    uint8_t tail[4];
    if (fileSize_ < 20 || !readExactly(fileSize_ - 4, tail, 4)) {
        return false;
    }
    const uint64_t length = bigEndian(tail, 4);
    uint8_t key[16];
    return length >= 20 && length <= uint64_t(fileSize_ - headerOffset_) &&
           readExactly(fileSize_ - int64_t(length), key, 16) && isPartitionPack(key, kRandomIndexPack);
}

std::vector<FFMMXFElement> FFMMXFEssenceScan::essenceElements() const
{
    std::vector<FFMMXFElement> elements;
    int64_t at = headerOffset_;
    while (at >= 0 && at < fileSize_) {
        uint8_t head[16 + 9] = {};
        const int64_t headBytes = std::min<int64_t>(sizeof head, fileSize_ - at);
        if (headBytes < 17 || !readExactly(at, head, headBytes) ||
            std::memcmp(head, kLabelPrefix, sizeof kLabelPrefix) != 0) {
            break;
        }
        int64_t valueOffset = at + 17;
        uint64_t length = head[16];
        if (length >= 0x80) {
            const int lengthBytes = int(length & 0x7F);
            if (lengthBytes == 0 || lengthBytes > 8 || 17 + lengthBytes > headBytes) {
                break;
            }
            length = bigEndian(head + 17, lengthBytes);
            valueOffset += lengthBytes;
        }
        const int64_t present = fileSize_ - valueOffset;
        const bool whole = length <= uint64_t(present);
        if (isEssenceElement(head)) {
            elements.push_back({uint32_t(bigEndian(head + 12, 4)), at, valueOffset,
                                whole ? int64_t(length) : present, whole});
        }
        if (!whole) {
            break;
        }
        at = valueOffset + int64_t(length);
    }
    return elements;
}

} // namespace pellix
