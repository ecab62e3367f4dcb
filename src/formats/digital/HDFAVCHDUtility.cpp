/*
 * Recognises AVCHD clips by the tag of their video stream and supplies their metadata,
 * clip-information file, volume and start timecode. Recognition goes through hdmvLevel, which
 * maker classes can put behind a folder and card test with determineMakerLevel. Metadata comes
 * from FFmpeg first; when that has no start timecode, the call passes through
 * bcdStartTimecodeForVideoFileAtURL to the virtual bcdStartTimecodeFromMTSVideoFile, which
 * searches the start of the file. Handlers are called before the method returns, and an empty
 * handler skips the work.
 */
#include "formats/digital/HDFAVCHDUtility.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/HDFSharedInstance.h"
#include "readers/ffmpeg/FFMFileProbe.h"
#include "formats/engines/HDFFFmpegUtility.h"
#include "formats/HDFCardPaths.h"
#include "media/timecode/AVMTimeCode.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace pellix {

namespace {

// The clip's frame-rate code from a metadata dictionary; empty when it holds "Unknown".
std::optional<AVMVideoFrameRate> frameRateCode(const Dictionary& metadata)
{
    const Value* rate = metadata.find(kHDFMediaMetadataFrameRate);
    if (!rate || rate->string())
        return std::nullopt;
    return AVMVideoFrameRate(rate->unsignedIntegerValue());
}

bool knownText(const Dictionary& metadata, const char* key)
{
    const auto text = metadata.string(key);
    return text && *text != kHDFMetadataValueUnknown;
}

} // namespace

HDFAVCHDUtility::HDFAVCHDUtility()
{
    setIdentity("AVCHD", "AVCHD", 2, 0, 4);
}

std::shared_ptr<HDFAVCHDUtility> HDFAVCHDUtility::sharedInstance()
{
    return hdfSharedInstance<HDFAVCHDUtility>();
}

// A missing file, a failed probe and a file without a video stream give kHDFNodeTypeNone, the same
// answer as a different tag.
HDFNodeType HDFAVCHDUtility::hdmvLevel(const HDFURL& url) const
{
    if (!itemAtURLExistsAndIsAFile(url))
        return kHDFNodeTypeNone;
    FFMFileProbe probe(url, false);
    const AVStream* video = probe.ok() ? probe.firstVideoStream() : nullptr;
    if (!video)
        return kHDFNodeTypeNone;
    const uint32_t tag = video->codecpar->codec_tag;
    // FFmpeg keeps the tag's first character in the lowest byte, so 0x564D4448 reads as H, D, M,
    // V.
    const std::string text{char(tag & 0xFF), char((tag >> 8) & 0xFF), char((tag >> 16) & 0xFF),
                           char(tag >> 24)};
    return card::equalsNoCase(text, "HDMV") ? kHDFNodeTypePlayableVideoFile : kHDFNodeTypeNone;
}

void HDFAVCHDUtility::determineMakerLevel(const HDFURL& url, std::string_view streamSuffix,
                                          const std::function<bool()>& cardTest,
                                          HDFNodeTypeHandler handler) const
{
    if (!handler)
        return;
    // The tests stop at the first failure: cardTest runs only for an existing file in the right
    // folder, and FFmpeg opens the file only once all three have passed.
    const bool inPlace = itemAtURLExistsAndIsAFile(url) &&
                         card::endsWith(card::upper(url.parent_path().string()), streamSuffix) && cardTest();
    handler(inPlace ? hdmvLevel(url) : kHDFNodeTypeNone);
}

void HDFAVCHDUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                             HDFNodeTypeHandler handler) const
{
    if (handler)
        handler(hdmvLevel(url));
}

void HDFAVCHDUtility::discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const
{
    if (handler)
        handler(hdmvLevel(url));
}

bool HDFAVCHDUtility::avfInfoFolderIsIntactForItemAtURL(const HDFURL& url) const
{
    const std::string path = url.string();
    // The position is found in an upper-cased copy but cuts the original path, which keeps its
    // spelling. For /CARD/PRIVATE/AVCHD/BDMV/STREAM/00001.MTS, above is /CARD/PRIVATE, and
    // AVF_INFO is sought there, then in /CARD.
    const size_t at = card::upper(path).rfind("/AVCHD/");
    if (at == std::string::npos)
        return false;
    const HDFURL above(path.substr(0, at));
    HDFURL info = card::resolveFolder(above / "AVF_INFO");
    if (info.empty())
        info = card::resolveFolder(above.parent_path() / "AVF_INFO");
    if (info.empty())
        return false;
    for (const char* name : {"AVIN0001.BNP", "AVIN0001.INP", "AVIN0001.INT"}) {
        if (card::resolveFile(info / name).empty())
            return false;
    }
    return true;
}

Dictionary HDFAVCHDUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                           const std::vector<std::string>& keys) const
{
    Dictionary metadata = HDFFFmpegUtility::sharedInstance()->metadataDictionaryForFileAtURL(url, keys);
    // A start timecode that FFmpeg already supplied wins, and the stream is not searched.
    if (knownText(metadata, kHDFMediaMetadataTextualStartTimecode))
        return metadata;
    const AVMBCDTimecode start = bcdStartTimecodeForVideoFileAtURL(url);
    if (start == kInvalidBCDTimecode)
        return metadata;
    // The text form depends on the frame rate, so it is left as it was when the dictionary has no
    // numeric rate. The encoded form below needs no rate and is stored either way.
    if (const auto rate = frameRateCode(metadata)) {
        metadata.set(kHDFMediaMetadataTextualStartTimecode,
                     AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRate(start, *rate));
    }
    metadata.set(kHDFMediaMetadataEncodedStartTimecode, uint64_t(start));
    return metadata;
}

AVMBCDTimecode HDFAVCHDUtility::bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const
{
    if (!card::containsNoCase(url.extension().string(), "MTS"))
        return kInvalidBCDTimecode;
    return bcdStartTimecodeFromMTSVideoFile(url);
}

std::optional<std::string> HDFAVCHDUtility::clipFileForAVCHDVideoFile(const std::string& path) const
{
    // A clip .../BDMV/STREAM/00001.MTS leads to .../BDMV/CLIPINF, where the first listed file
    // whose name contains 00001 is taken, whatever its extension.
    const std::string folder =
            card::replaceFolderText(HDFURL(path).parent_path().string(), "/BDMV/STREAM", "/BDMV/CLIPINF");
    const HDFURL clipInf = card::resolveFolder(folder);
    if (folder.empty() || clipInf.empty())
        return std::nullopt;
    const std::string clip = card::stem(path);
    for (const auto& entry : card::listing(clipInf)) {
        if (card::containsNoCase(entry.filename().string(), clip) && card::isFile(entry))
            return entry.string();
    }
    return std::nullopt;
}

HDFURL HDFAVCHDUtility::metadataFileCorrespondingToVideoFile(const HDFURL& url) const
{
    const auto path = clipFileForAVCHDVideoFile(url.string());
    return path ? HDFURL(*path) : HDFURL{};
}

AVMBCDTimecode HDFAVCHDUtility::timecodeInPrefix(const HDFURL& url, size_t count,
                                                 const AVCHDTimecodeSEI::Pattern& header)
{
    const std::string bytes = card::readPrefix(url, count);
    const auto tc = AVCHDTimecodeSEI::timecodeBytesAfterHeader(bytes, header);
    return tc ? AVCHDTimecodeSEI::bcdTimecodeFromBytes(*tc) : kInvalidBCDTimecode;
}

// The prefix is searched first, so a clip without a timecode costs no FFmpeg probe. The rate is
// asked of HDFFFmpegUtility directly: this class's own metadataDictionaryForFileAtURL can call
// back into this method and would recurse.
AVMBCDTimecode HDFAVCHDUtility::bcdStartTimecodeFromMTSVideoFile(const HDFURL& url) const
{
    // Size, count and tag are wildcards, so the UUID and "MDPM" decide the match. The pattern is
    // built once and shared by later calls.
    static const auto header =
            AVCHDTimecodeSEI::header({0, 0, 0, 1}, std::nullopt, std::nullopt, std::nullopt);
    const AVMBCDTimecode start = timecodeInPrefix(url, 50'000, header);
    if (start == kInvalidBCDTimecode)
        return start;
    // Only a clip whose frame rate FFmpeg knows gets a start timecode from the generic reading.
    const Dictionary probe = HDFFFmpegUtility::sharedInstance()->metadataDictionaryForFileAtURL(url);
    return frameRateCode(probe) ? start : kInvalidBCDTimecode;
}

std::vector<HDFURL> HDFAVCHDUtility::orderedVolumeURLsForVideoFile(const HDFURL& url) const
{
    const HDFURL folder = url.parent_path();
    // The extension is compared with its dot, as std::filesystem returns it. A clip outside a
    // STREAM folder gets an empty list, not a list of itself.
    if (!card::equalsNoCase(url.extension().string(), ".mts") ||
        !card::equalsNoCase(folder.filename().string(), "STREAM"))
        return {};
    return card::volume(folder, [](const HDFURL& entry) {
        return card::equalsNoCase(entry.extension().string(), ".mts");
    });
}

} // namespace pellix
