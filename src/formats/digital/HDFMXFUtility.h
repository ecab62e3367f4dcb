// Recognises a Material Exchange Format file by the partition-pack key near its start, asks the
// platform and FFmpeg probes whether it plays, and reads start timecode, frame rate, drop-frame
// flag and duration from the header metadata by searching the file's bytes for an item's local
// tag and length (the first and the last megabyte only). Stateless: each call reads those two
// windows once and makes all its lookups in them.
#pragma once

#include "base/Dictionary.h"
#include "formats/HDFUtility.h"
#include "media/time/AVMRatio.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace pellix {

// Attribute names for mxfHexadecimalKeysForAttribute besides the metadata keys.
inline constexpr const char* kMXFMediaMetadataRoundedVideoFrameRateKey =
        "KRVMXFMediaMetadataRoundedVideoFrameRateKey";
inline constexpr const char* kMXFMediaMetadataSMPTEPrefixKey = "KRVMXFMediaMetadataSMPTEPrefixKey";
inline constexpr const char* kMXFMediaMetadataHeaderKey = "MXF Version";
inline constexpr const char* kMXFMediaMetadataVersionKey = "MXF Metadata Version";
inline constexpr const char* kMXFMediaMetadataUMIDKey = "MXF UMID";
inline constexpr const char* kMXFMediaMetadataEditUnitsKey = "Edit Units";
inline constexpr const char* kMXFMediaMetadataUUIDKey = "MXF UUID";
inline constexpr const char* kMXFMediaMetadataTrackEditRateKey = "Track Edit Rate";

// "not found" of byteSequenceLocation.
inline constexpr size_t kMXFNotFound = size_t(INT64_MAX);

class HDFMXFUtility : public HDFUtility {
public:
    HDFMXFUtility();

    // Bytes the partition-pack key may start within, from the start of the file.
    static constexpr size_t kHeaderProbeBytes = 100;
    // Size of each of the two windows a value lookup searches.
    static constexpr size_t kLookupWindowBytes = 1'000'000;

    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // 9 for a playable MXF file, 2 for an audio-only one, 0 otherwise.
    void discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // 06 0E 2B 34 02 05 01 01 0D 01 02.
    static std::string mxfHeaderBytes();

    AVMBCDTimecode bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const override;
    // With a rate other than 0 the start frame is converted at that rate; else at the file's own.
    AVMBCDTimecode bcdStartTimecodeForVideoFileAtURLExplicitFrameRate(const HDFURL& url,
                                                                      AVMVideoFrameRate rate) const;
    // From the rounded timecode base and the drop-frame flag; 0 when the file gives no usable base.
    AVMVideoFrameRate videoFrameRateForFileAtURL(const HDFURL& url) const override;
    // The header's values, filled up with the FFmpeg utility's for what the header lacks.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;

    // --- byte search (bounded: never reads outside the data) ---
    // "globalHex", "localHex", "hexLength" (byte strings); empty for attributes without an item.
    static std::optional<Dictionary> mxfHexadecimalKeysForAttribute(const std::string& attribute);
    // The L bytes after the first local tag + length, L the length field: as a decimal number
    // (convertHex) or as lower-case hex. Empty when absent or cut short by the end of the data.
    static std::optional<std::string> valueForHexKeySetInData(const Dictionary& keySet,
                                                              std::span<const uint8_t> data, bool convertHex);
    // The same in the file's first megabyte, then in its last.
    static std::optional<std::string> valueForHexKeySetInFile(const Dictionary& keySet,
                                                              const std::string& path, bool convertHex);
    // Offset of the pattern's first occurrence, kMXFNotFound when absent (or the pattern is empty).
    static size_t byteSequenceLocation(std::span<const uint8_t> pattern, std::span<const uint8_t> data);

    // The "Duration" item in edit units; 0 when absent or not a valid count.
    int64_t durationInEditUnitsForVideoFile(const HDFURL& url) const;
    // Seconds per edit unit {1, 25} from an index edit rate of 25/1; {0, 0} when absent.
    AVMRatio editUnitForVideoFile(const HDFURL& url) const;

    static std::shared_ptr<HDFMXFUtility> sharedInstance();

private:
    // The two windows of a file that lookups search, read once for all of a caller's lookups;
    // not readable when the file cannot be opened or its head read.
    struct LookupWindows {
        // Both windows, in one block from the pixel-storage recycler: a load reads the windows
        // several times, and memory kept between reads costs no page faults.
        std::shared_ptr<void> storage;
        std::span<const uint8_t> head;
        std::span<const uint8_t> tail; // empty when the head is the whole file
        bool readable = false;
    };
    static LookupWindows lookupWindowsOf(const std::string& path);
    static std::optional<std::string>
    valueForHexKeySetInWindows(const Dictionary& keySet, const LookupWindows& windows, bool convertHex);
    static std::optional<std::string> lookUp(const LookupWindows& file, const char* attribute,
                                             bool convertHex);
    static AVMVideoFrameRate videoFrameRateIn(const LookupWindows& file);
    // The start timecode at the given rate code.
    static AVMBCDTimecode startTimecodeIn(const LookupWindows& file, AVMVideoFrameRate rate);
    static int64_t durationInEditUnitsIn(const LookupWindows& file);
    static AVMRatio editUnitIn(const LookupWindows& file);
    // The rate code of a rounded timecode base; at the NTSC rate (x 1000/1001) when the clip is
    // drop-frame or ntsc.
    static AVMVideoFrameRate rateCodeFromBase(const std::string& base, bool dropFrame, bool ntsc);
    // Whether the clip's edit rate (its index's, else its first track's) is the NTSC twin of the
    // whole rate given in thousandths of a frame per second (24000/1001 beside 24000).
    static bool editRateIsNTSCTwin(const LookupWindows& file, double thousandths);
};

} // namespace pellix
