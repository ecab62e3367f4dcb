// The MXF utility's byte-level lookups: key sets, pattern search, value extraction, file windows.
#include "formats/HDFMetadataKeys.h"
#include "formats/digital/HDFMXFUtility.h"

#include "base/Log.h"
#include "base/PixelStorageRecycler.h"
#include "base/RegularFile.h"
#include "util/format/KRVConversionUtility.h"
#include "util/fs/FileDescriptor.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace pellix {
namespace {

// One searchable metadata item. In an MXF local set an item is a two-byte tag, a two-byte length
// and then the value, so localTag followed by length forms the byte pattern that comes right
// before the value.
struct KeySetEntry {
    const char* attribute;
    std::array<uint8_t, 2> localTag;
    std::array<uint8_t, 2> length;
    std::array<uint8_t, 16> globalLabel;
};

using L = std::array<uint8_t, 16>;
// The four bytes that begin each label in the table, the common prefix of SMPTE universal labels.
constexpr uint8_t P0 = 0x06, P1 = 0x0E, P2 = 0x2B, P3 = 0x34;

// Because the length belongs to the search pattern, a row finds only items written with exactly
// that length. The array size is fixed, so a new row also needs the count raised.
const std::array<KeySetEntry, 11> kKeySets{{
        {kMXFMediaMetadataRoundedVideoFrameRateKey,
         {0x15, 0x02},
         {0x00, 0x02},
         L{P0, P1, P2, P3, 0x01, 0x01, 0x01, 0x02, 0x06, 0x01, 0x01, 0x04, 0x06, 0x09, 0x00, 0x00}},
        {kHDFMediaMetadataTextualStartTimecode,
         {0x15, 0x01},
         {0x00, 0x08},
         L{P0, P1, P2, P3, 0x01, 0x01, 0x01, 0x02, 0x04, 0x04, 0x01, 0x01, 0x02, 0x06, 0x00, 0x00}},
        {kHDFMediaMetadataDropFrame,
         {0x15, 0x03},
         {0x00, 0x01},
         L{P0, P1, P2, P3, 0x01, 0x01, 0x01, 0x02, 0x07, 0x02, 0x01, 0x03, 0x01, 0x05, 0x00, 0x00}},
        {kHDFMediaMetadataManufacturer,
         {0x3C, 0x01},
         {0x00, 0x08},
         L{P0, P1, P2, P3, 0x01, 0x01, 0x01, 0x02, 0x05, 0x20, 0x07, 0x01, 0x01, 0x00, 0x00, 0x00}},
        {kMXFMediaMetadataVersionKey,
         {0x3C, 0x04},
         {0x00, 0x08},
         L{P0, P1, P2, P3, 0x01, 0x01, 0x01, 0x02, 0x05, 0x20, 0x07, 0x01, 0x03, 0x01, 0x00, 0x00}},
        {kMXFMediaMetadataUMIDKey,
         {0x44, 0x01},
         {0x00, 0x20},
         L{P0, P1, P2, P3, 0x01, 0x01, 0x01, 0x04, 0x01, 0x03, 0x04, 0x04, 0x00, 0x00, 0x00, 0x00}},
        {kMXFMediaMetadataEditUnitsKey,
         {0x3F, 0x0B},
         {0x00, 0x08},
         L{P0, P1, P2, P3, 0x01, 0x01, 0x01, 0x05, 0x04, 0x04, 0x04, 0x02, 0x05, 0x00, 0x00, 0x00}},
        {kHDFMediaMetadataDuration,
         {0x02, 0x02},
         {0x00, 0x08},
         L{P0, P1, P2, P3, 0x01, 0x01, 0x01, 0x02, 0x04, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {kHDFMediaMetadataVideoBitRate,
         {0x3D, 0x09},
         {0x00, 0x04},
         L{P0, P1, P2, P3, 0x01, 0x01, 0x01, 0x05, 0x04, 0x02, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00}},
        {kMXFMediaMetadataUUIDKey,
         {0x3C, 0x05},
         {0x00, 0x10},
         L{P0, P1, P2, P3, 0x01, 0x01, 0x01, 0x02, 0x05, 0x20, 0x07, 0x01, 0x05, 0x01, 0x00, 0x00}},
        {kMXFMediaMetadataTrackEditRateKey,
         {0x4B, 0x01},
         {0x00, 0x08},
         L{P0, P1, P2, P3, 0x01, 0x01, 0x01, 0x02, 0x01, 0x04, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00}},
}};

// Building from the range keeps zero bytes, which the tags and lengths contain; a C-string
// constructor would stop at the first one.
template <size_t N>
std::string bytes(const std::array<uint8_t, N>& array)
{
    return std::string(array.begin(), array.end());
}

// The span borrows the string's memory, so the string must outlive it.
std::span<const uint8_t> asBytes(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Up to the buffer's size from offset; fewer only at the end of the file. Empty optional on an error.
std::optional<size_t> readAt(int fd, uint64_t offset, std::span<uint8_t> buffer)
{
    size_t done = 0;
    while (done < buffer.size()) {
        // A read may return fewer bytes than asked, so each round continues at offset + done.
        // pread leaves the descriptor's own position alone.
        const ssize_t got = ::pread(fd, buffer.data() + done, buffer.size() - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        // Zero means the end of the file, which is a short count and not an error.
        if (got == 0)
            break;
        done += size_t(got);
    }
    return done;
}

} // namespace

// Attributes without a row (the SMPTE prefix, "MXF Version", dates, anything else) have no key set.
std::optional<Dictionary> HDFMXFUtility::mxfHexadecimalKeysForAttribute(const std::string& attribute)
{
    for (const auto& entry : kKeySets) {
        if (attribute != entry.attribute)
            continue;
        // The entries hold raw bytes, not hexadecimal text. valueForHexKeySetInData reads localHex
        // and hexLength and does not use globalHex.
        Dictionary keySet;
        keySet.set("globalHex", bytes(entry.globalLabel));
        keySet.set("localHex", bytes(entry.localTag));
        keySet.set("hexLength", bytes(entry.length));
        return keySet;
    }
    return std::nullopt;
}

size_t HDFMXFUtility::byteSequenceLocation(std::span<const uint8_t> pattern, std::span<const uint8_t> data)
{
    // An empty pattern counts as not found, whereas memmem would report a match at the start.
    // Empty data also ends here, before its pointer is used.
    if (pattern.empty() || pattern.size() > data.size())
        return kMXFNotFound;
    // The C library's search takes a 4-byte local tag through a megabyte window four times as fast
    // as a skip table, which can move no further than the pattern is long.
    const void* found = ::memmem(data.data(), data.size(), pattern.data(), pattern.size());
    return found ? size_t(static_cast<const uint8_t*>(found) - data.data()) : kMXFNotFound;
}

// Looks for tag and length together and takes the bytes behind them. With 15 02 00 02 found at
// 100, the value is the two bytes at 104 and 105. Only the first occurrence is tried: if its value
// cannot be read, the result is empty and no later one is looked for.
std::optional<std::string> HDFMXFUtility::valueForHexKeySetInData(const Dictionary& keySet,
                                                                  std::span<const uint8_t> data,
                                                                  bool convertHex)
{
    const std::string local = keySet.string("localHex").value_or("");
    const std::string lengthField = keySet.string("hexLength").value_or("");
    if (local.empty() || lengthField.empty())
        return std::nullopt;
    const auto length = KRVConversionUtility::dataToNumber(asBytes(lengthField));
    if (!length)
        return std::nullopt;
    const std::string pattern = local + lengthField;
    const size_t location = byteSequenceLocation(asBytes(pattern), data);
    if (location == kMXFNotFound)
        return std::nullopt;
    const size_t valueStart = location + pattern.size();
    // The match lies inside the data, so the subtraction cannot wrap, while adding a large length
    // to valueStart could. With 105 bytes of data and a value at 104, one byte is left and a
    // length of 2 is refused.
    if (*length > data.size() - valueStart)
        return std::nullopt; // the item runs past the end of the data
    const auto value = data.subspan(valueStart, size_t(*length));
    if (!convertHex)
        return KRVConversionUtility::dataToString(value);
    const auto number = KRVConversionUtility::dataToNumber(value);
    if (!number)
        return std::nullopt;
    return std::to_string(*number);
}

// Reads the start and the end of a file into one block, head in the first half and tail in the
// second. Both spans point into storage, which must be kept for as long as they are used. Readable
// becomes true here only after the head has been read.
HDFMXFUtility::LookupWindows HDFMXFUtility::lookupWindowsOf(const std::string& path)
{
    LookupWindows windows;
    if (path.empty())
        return windows;
    FileDescriptor file(RegularFile::openForReading(path));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0)
        return windows;
    const uint64_t size = uint64_t(std::max<off_t>(info.st_size, 0));
    // A file of one and a half windows has its tail begin at half a window, so the two overlap. In
    // a file longer than two windows the middle is not searched.
    const size_t window = size_t(std::min<uint64_t>(size, kLookupWindowBytes));
    // A file no larger than a window is searched once.
    const bool hasTail = size > window;
    // The request does not depend on the file's size, so repeated lookups ask for blocks of equal
    // size; block below covers just the part this file needs.
    windows.storage = PixelStorageRecycler::shared().allocate(
            std::max(kLookupWindowBytes * 2, PixelStorageRecycler::kMinimumRecycledBytes), 64);
    if (!windows.storage) {
        logf("MXF lookup: no memory to read {}", path);
        return windows;
    }
    const std::span<uint8_t> block(static_cast<uint8_t*>(windows.storage.get()), window * 2);
    const auto head = readAt(file.get(), 0, block.first(window));
    if (!head) {
        logf("MXF lookup: cannot read {}", path);
        return windows;
    }
    // The head is cut to the bytes actually read, so leftover contents of the block are not
    // searched if the file has become shorter since fstat.
    windows.head = block.first(*head);
    windows.readable = true;
    // A failed tail read leaves the tail empty and the head still usable. An empty file is
    // readable too and simply yields no values.
    if (hasTail)
        windows.tail =
                block.subspan(window, readAt(file.get(), size - window, block.subspan(window)).value_or(0));
    return windows;
}

std::optional<std::string> HDFMXFUtility::valueForHexKeySetInWindows(const Dictionary& keySet,
                                                                     const LookupWindows& windows,
                                                                     bool convertHex)
{
    if (!windows.readable)
        return std::nullopt;
    // A value from the head wins. The tail is searched when the head gives none, including when
    // the head has the pattern but its value could not be read.
    if (auto value = valueForHexKeySetInData(keySet, windows.head, convertHex))
        return value;
    return valueForHexKeySetInData(keySet, windows.tail, convertHex);
}

// Opens and reads the file anew on each call. For several attributes of one file, call
// lookupWindowsOf once and pass its windows to lookUp.
std::optional<std::string> HDFMXFUtility::valueForHexKeySetInFile(const Dictionary& keySet,
                                                                  const std::string& path, bool convertHex)
{
    return valueForHexKeySetInWindows(keySet, lookupWindowsOf(path), convertHex);
}

std::optional<std::string> HDFMXFUtility::lookUp(const LookupWindows& windows, const char* attribute,
                                                 bool convertHex)
{
    const auto keySet = mxfHexadecimalKeysForAttribute(attribute);
    // An attribute without a key set and a value that was not found both give an empty result, so
    // callers cannot tell them apart.
    return keySet ? valueForHexKeySetInWindows(*keySet, windows, convertHex) : std::nullopt;
}

} // namespace pellix
