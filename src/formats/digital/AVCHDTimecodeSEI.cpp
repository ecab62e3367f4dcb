/*
 * Finds a four-byte start timecode in raw H.264 bytes and turns it into a BCD timecode. A caller
 * builds a pattern with header, passes it with the file's bytes to timecodeBytesAfterHeader and
 * hands the result to bcdTimecodeFromBytes. The start code is sought in the raw bytes, but the
 * rest is compared after withoutEmulationPrevention has run, since an escape byte may fall inside
 * the header or the timecode. Nothing is kept between calls.
 */
#include "formats/digital/AVCHDTimecodeSEI.h"

#include "media/timecode/AVMTimeCode.h"

#include <algorithm>

namespace pellix {

namespace {

constexpr uint8_t kUserDataUUID[16] = {0x17, 0xEE, 0x8C, 0x60, 0xF8, 0x4D, 0x11, 0xD9,
                                       0x8C, 0xD6, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66};

AVCHDTimecodeSEI::Byte byteOrAny(std::optional<uint8_t> value)
{
    return value ? AVCHDTimecodeSEI::Byte{*value} : AVCHDTimecodeSEI::Byte{0, true};
}

// Pattern bytes before from count as already matched, so data[at] is compared with pattern[from].
bool matches(const std::vector<uint8_t>& data, size_t at, const AVCHDTimecodeSEI::Pattern& pattern,
             size_t from)
{
    // The inner subtraction gives 0 when at lies past the end, where data.size() - at would wrap
    // to a huge unsigned number.
    if (data.size() - std::min(data.size(), at) < pattern.size() - from)
        return false;
    for (size_t i = from; i < pattern.size(); ++i) {
        if (!pattern[i].wildcard && data[at + i - from] != pattern[i].value)
            return false;
    }
    return true;
}

} // namespace

AVCHDTimecodeSEI::Pattern AVCHDTimecodeSEI::header(std::vector<uint8_t> startCode,
                                                   std::optional<uint8_t> size, std::optional<uint8_t> count,
                                                   std::optional<uint8_t> tag)
{
    Pattern pattern;
    for (uint8_t b : startCode)
        pattern.push_back({b});
    pattern.push_back({0x06});
    pattern.push_back({0x05});
    pattern.push_back(byteOrAny(size));
    for (uint8_t b : kUserDataUUID)
        pattern.push_back({b});
    for (char c : std::string_view("MDPM"))
        pattern.push_back({uint8_t(c)});
    pattern.push_back(byteOrAny(count));
    pattern.push_back(byteOrAny(tag));
    return pattern;
}

std::vector<uint8_t> AVCHDTimecodeSEI::withoutEmulationPrevention(std::string_view bytes, size_t limit)
{
    std::vector<uint8_t> out;
    out.reserve(std::min(bytes.size(), limit));
    size_t zeros = 0;
    for (size_t i = 0; i < bytes.size() && out.size() < limit; ++i) {
        const auto b = uint8_t(bytes[i]);
        // An 03 after two zeros is an escape and is dropped. The count then restarts, so 00 00 03
        // 00 00 03 01 becomes 00 00 00 00 01.
        if (zeros >= 2 && b == 0x03) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
    return out;
}

std::optional<std::array<uint8_t, 4>> AVCHDTimecodeSEI::timecodeBytesAfterHeader(std::string_view bytes,
                                                                                 const Pattern& header)
{
    // The start code is never escaped; everything after it is NAL payload.
    size_t codeLength = 0;
    while (codeLength < header.size() && !header[codeLength].wildcard && header[codeLength].value != 0x01)
        ++codeLength;
    if (codeLength >= header.size())
        return std::nullopt;
    ++codeLength; // the 01
    std::string code;
    for (size_t i = 0; i < codeLength; ++i)
        code += char(header[i].value);
    // With a 4-byte start code the pattern has 29 bytes: 25 are still to match and 4 timecode
    // bytes follow, so 29 unescaped bytes are needed. The same number limits the copy made for
    // each start code found.
    const size_t needed = header.size() - codeLength + 4;
    for (size_t at = bytes.find(code); at != std::string_view::npos; at = bytes.find(code, at + 1)) {
        const auto nal = withoutEmulationPrevention(bytes.substr(at + codeLength), needed);
        if (nal.size() == needed && matches(nal, 0, header, codeLength)) {
            const size_t tc = header.size() - codeLength;
            return std::array<uint8_t, 4>{nal[tc], nal[tc + 1], nal[tc + 2], nal[tc + 3]};
        }
    }
    return std::nullopt;
}

std::optional<std::array<uint8_t, 4>>
AVCHDTimecodeSEI::timecodeBytesAfterMarker(std::string_view bytes, std::string_view marker, size_t skip)
{
    const size_t at = bytes.find(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto tail = withoutEmulationPrevention(bytes.substr(at + marker.size()), skip + 4);
    if (tail.size() < skip + 4)
        return std::nullopt;
    return std::array<uint8_t, 4>{tail[skip], tail[skip + 1], tail[skip + 2], tail[skip + 3]};
}

AVMBCDTimecode AVCHDTimecodeSEI::bcdTimecodeFromBytes(const std::array<uint8_t, 4>& bytes)
{
    const uint8_t masks[4] = {0x3F, 0x7F, 0x7F, 0x3F};
    uint64_t values[4];
    for (size_t i = 0; i < 4; ++i) {
        const uint8_t b = bytes[i] & masks[i];
        // The flag bits are gone by now: a frame byte 0xD2 has become 0x12 and gives 12, while
        // 0x1A is refused because its low digit is 10.
        if ((b >> 4) > 9 || (b & 0x0F) > 9)
            return kInvalidBCDTimecode;
        values[i] = (b >> 4) * 10 + (b & 0x0F);
    }
    // The stream stores frames first, whereas this call takes hours first.
    return AVMTimeCode::bcdTimecodeFromHours(values[3], values[2], values[1], values[0]);
}

} // namespace pellix
