/*
 * A folder of numbered pictures is treated as one clip here. The listing decides whether a folder
 * is a sequence, and the probes, poster and size all go through its virtual overload, so a derived
 * class changes them by replacing the listing alone. Rate and start timecode come from the XML
 * sidecar instead; the rate is read first because the start text is interpreted at it. The
 * metadata dictionary joins both sources. No results are kept between calls, so each question
 * lists the folder or reads the sidecar again.
 */
#include "formats/digital/HDFRawImageSequenceUtility.h"

#include "base/DirectoryListing.h"
#include "base/Log.h"
#include "formats/HDFMetadataKeys.h"
#include "formats/HDFSharedInstance.h"
#include "formats/HDFStartTimecodeText.h"
#include "formats/HDFormat.h"
#include "formats/digital/HDFImageSequenceListing.h"
#include "media/image/AVMImage.h"
#include "media/image/AVMPictureFileSize.h"
#include "media/image/AVMImageResampler.h"
#include "media/pixels/AVMPixelFormat.h"
#include "media/time/AVMFrameRate.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "media/timecode/AVMTimeCode.h"
#include "readers/ReaderFamily.h"
#include "util/xml/KRVXmlUtility.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace pellix {
namespace {

// A sequence folder holds more than this many entries, and a qualifying group at least as many.
constexpr size_t kMinimumSequenceEntries = 90;
// The share is taken over all entries, including sidecars and subfolders. Of 200 entries, 180 TIFF
// files are exactly 0.9 and qualify; 179 do not.
constexpr double kMinimumSequenceShare = 0.9;

// The error_code form reports a missing or unreadable path as false instead of throwing, so
// probing an arbitrary path cannot end in an exception here.
bool isFolder(const HDFURL& url)
{
    std::error_code error;
    return !url.empty() && std::filesystem::is_directory(url, error);
}

// A path that is no folder gives an empty list. A listing error is not passed on, so callers
// cannot tell it from the entries they receive.
std::vector<HDFURL> folderListing(const HDFURL& url)
{
    std::error_code error;
    return isFolder(url) ? sortedDirectoryListing(url, error) : std::vector<HDFURL>{};
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    // Text of nothing but white space has no first character to start from; the test must come
    // before substr, which would throw at npos.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

} // namespace

HDFRawImageSequenceUtility::HDFRawImageSequenceUtility()
{
    setIdentity(ReaderFamilyRecogniser::kImageSequence, "Image Sequence", 0, 0, 32);
}

std::shared_ptr<HDFRawImageSequenceUtility> HDFRawImageSequenceUtility::sharedInstance()
{
    return hdfSharedInstance<HDFRawImageSequenceUtility>();
}

std::vector<std::string> HDFRawImageSequenceUtility::validImageFilesExtensions() const
{
    return {"JPEG", "JPG", "PNG", "TIF", "TIFF"};
}

// The list comes from a virtual call, so a derived class gets its own first extension. The
// emptiness test is needed because front() on an empty vector is undefined.
std::string HDFRawImageSequenceUtility::rawImageFileExtension() const
{
    const auto extensions = validImageFilesExtensions();
    return extensions.empty() ? std::string() : extensions.front();
}

// The limit is ignored in this class: the full group is returned, because the decision needs the
// complete folder anyway. Callers that pass 1 or 2 must therefore not count on so short a list.
std::optional<std::vector<HDFURL>>
HDFRawImageSequenceUtility::orderedRawImageSequenceFilesAtURL(const HDFURL& url, uint64_t) const
{
    if (!isFolder(url)) {
        return std::nullopt;
    }
    const auto entries = folderListing(url);
    // The bound is exclusive and counts every entry. A folder of exactly 90 pictures is refused,
    // but with a sidecar beside them it has 91 entries, and 90 / 91 = 0.989 passes the share test
    // too.
    if (entries.size() <= kMinimumSequenceEntries) {
        return std::nullopt;
    }
    const auto extensions = validImageFilesExtensions();
    // One group for each extension, at the same index. "JPG" and "JPEG" are separate groups, so a
    // folder split evenly between them holds no sequence.
    std::vector<std::vector<HDFURL>> groups(extensions.size());
    for (const auto& entry : entries) {
        for (size_t i = 0; i < extensions.size(); ++i) {
            if (HDFImageSequenceListing::extensionIs(entry, extensions[i])) {
                groups[i].push_back(entry);
                // An entry is filed once, under the first extension that matches, so the group
                // sizes cannot add up to more than the entry count.
                break;
            }
        }
    }
    for (auto& group : groups) {
        // Since a group needs nine tenths of the entries, no more than one can pass, and the order
        // of the extensions does not affect the result. The entries keep the order of the sorted
        // listing.
        if (group.size() >= kMinimumSequenceEntries &&
            double(group.size()) / double(entries.size()) >= kMinimumSequenceShare) {
            return std::move(group);
        }
    }
    return std::nullopt;
}

std::optional<std::vector<HDFURL>>
HDFRawImageSequenceUtility::orderedRawImageSequenceFilesAtURL(const HDFURL& url) const
{
    return orderedRawImageSequenceFilesAtURL(url, HDFImageSequenceListing::kNoLimit);
}

std::vector<HDFURL> HDFRawImageSequenceUtility::orderedRawImageSequenceURLsAtURL(const HDFURL& url) const
{
    // No sequence and an empty sequence become the same empty list here; callers that must tell
    // them apart need the optional form.
    return orderedRawImageSequenceFilesAtURL(url).value_or(std::vector<HDFURL>{});
}

// The stem is split by kind of character and everything else is dropped: "A001_C002_0001" is filed
// under letters "AC" and digits "0010020001". A folder without matching files gives an empty map,
// a path that is no folder gives nullopt.
std::optional<HDFRawImageSequenceUtility::GroupsByLetters>
HDFRawImageSequenceUtility::rawImageSequenceGroupsAtDirectoryURL(
        const HDFURL& url, const std::vector<std::string>& imageFilesExtensions) const
{
    if (!isFolder(url)) {
        return std::nullopt;
    }
    GroupsByLetters groups;
    for (const auto& entry : folderListing(url)) {
        const bool wanted = std::any_of(
                imageFilesExtensions.begin(), imageFilesExtensions.end(),
                [&](const std::string& e) { return HDFImageSequenceListing::extensionIs(entry, e); });
        if (!wanted) {
            continue;
        }
        std::string letters, digits;
        // The unsigned type matters: isalpha and isdigit are undefined for negative values, which
        // bytes of non-ASCII names would be where char is signed.
        for (const unsigned char c : entry.stem().string()) {
            if (std::isalpha(c)) {
                letters.push_back(char(c));
            } else if (std::isdigit(c)) {
                digits.push_back(char(c));
            }
        }
        // A later entry replaces an earlier one with the same letters and digits, as with
        // "A_1.tif" and "A1.tif". The digits are sorted as text, so "10" comes before "9" unless
        // the numbers are padded.
        groups[letters][digits] = entry;
    }
    return groups;
}

std::vector<HDFURL> HDFRawImageSequenceUtility::orderedRawImageSequenceFileURLsAtURL(
        const HDFURL& url, const std::vector<std::string>& extensions) const
{
    const std::string prefix = HDFImageSequenceListing::folderName(url) + "_";
    std::vector<HDFURL> files;
    for (const auto& entry : folderListing(url)) {
        const bool wanted = std::any_of(extensions.begin(), extensions.end(), [&](const std::string& e) {
            return HDFImageSequenceListing::extensionIs(entry, e);
        });
        // The text may stand anywhere in the name, not only at its start: in a folder "clip" both
        // "clip_0001.tif" and "B_clip_0001.tif" are taken. Unlike the sequence detection, no
        // minimum count applies.
        if (wanted && entry.filename().string().find(prefix) != std::string::npos) {
            files.push_back(entry);
        }
    }
    return files;
}

std::vector<std::string>
HDFRawImageSequenceUtility::orderedRawImageSequenceFilesAtURL(const HDFURL& url, const std::string& extension,
                                                              uint64_t maximumFramesDesired) const
{
    std::vector<std::string> names;
    for (const auto& entry : orderedRawImageSequenceFileURLsAtURL(url, {extension})) {
        // The test stands before the push, so a maximum of 0 gives an empty list. The folder is
        // still listed in full first.
        if (names.size() >= maximumFramesDesired) {
            break;
        }
        names.push_back(entry.filename().string());
    }
    return names;
}

// The path itself must be a folder, even when a clip folder was found for it, so a single frame's
// path is not reported as a sequence.
HDFNodeType HDFRawImageSequenceUtility::nodeTypeOfItemAtURL(const HDFURL& url) const
{
    const HDFURL folder = HDFImageSequenceListing::clipFolderForURL(url);
    if (folder.empty() || !isFolder(url)) {
        return kHDFNodeTypeNone;
    }
    // Two frames are enough to tell a sequence from a single picture, which spares listings that
    // honour the limit the rest of the folder.
    const auto frames = orderedRawImageSequenceFilesAtURL(folder, 2);
    return frames && frames->size() > 1 ? kHDFNodeTypeImageSequence : kHDFNodeTypeNone;
}

void HDFRawImageSequenceUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                                        HDFNodeTypeHandler handler) const
{
    if (handler) {
        // The answer is given before this call returns, on the caller's own thread.
        handler(nodeTypeOfItemAtURL(url));
    }
}

void HDFRawImageSequenceUtility::discoverFormatNodeTypeOfItemAtURL(const HDFURL& url,
                                                                   HDFNodeTypeHandler handler) const
{
    determineMediaPlaybackLevelOfItemAtURL(url, std::move(handler));
}

bool HDFRawImageSequenceUtility::fileAtURLHasVideoTrack(const HDFURL& url) const
{
    return HDFormat::nodeTypeConstitutesVideoEssence(nodeTypeOfItemAtURL(url));
}

bool HDFRawImageSequenceUtility::fileAtURLHasAudioTrack(const HDFURL&) const
{
    return false;
}

std::optional<HDFTrackDecodingInformation>
HDFRawImageSequenceUtility::trackDecodingInformationForMediaVolumeAtURL(const HDFURL&) const
{
    return std::nullopt;
}

std::optional<HDFURL> HDFRawImageSequenceUtility::metadataFilePathForVideoFile(const HDFURL& folder) const
{
    // Joining an empty folder with the name would give a relative path, and a file in the current
    // directory could be mistaken for the sidecar.
    if (folder.empty()) {
        return std::nullopt;
    }
    // The folder's name is used twice: for "/clips/A001" the sidecar is "/clips/A001/A001.XML".
    // The extension is in capitals, which matters on a case-sensitive volume.
    const HDFURL sidecar = folder / (HDFImageSequenceListing::folderName(folder) + ".XML");
    std::error_code error;
    return std::filesystem::exists(sidecar, error) ? std::optional<HDFURL>(sidecar) : std::nullopt;
}

HDFURL HDFRawImageSequenceUtility::metadataFileCorrespondingToVideoFile(const HDFURL& url) const
{
    return metadataFilePathForVideoFile(url).value_or(HDFURL{});
}

AVMVideoFrameRate HDFRawImageSequenceUtility::videoFrameRateForFileAtURL(const HDFURL& url) const
{
    const auto sidecar = metadataFilePathForVideoFile(url);
    if (!sidecar) {
        return 0;
    }
    auto text = KRVXmlUtility::findXmlTagInfo("<input_rate>", *sidecar);
    // The project rate is tried only when the input rate is not found. An input rate that is found
    // but unusable is refused below, not replaced.
    if (!text) {
        text = KRVXmlUtility::findXmlTagInfo("<project_rate>", *sidecar);
    }
    if (!text) {
        return 0;
    }
    // Rates below 1000 are frames per second, the others thousandths of them.
    double rate = std::strtod(trimmed(*text).c_str(), nullptr);
    if (rate < 1000) {
        rate *= 1000;
    }
    // The rate code holds whole rates of 1 to 4095 frames per second; anything else would
    // spill into its flag bits.
    const double whole = std::round(rate / 1000);
    // Written as a negation so that NaN is refused as well, since every comparison with it is
    // false. Text that is no number parses as 0 and fails here too. "24" becomes 24000 and a whole
    // rate of 24; "4096" is one too many for the mask. The check must precede the cast below,
    // which is undefined for negative or huge values.
    if (!(whole >= 1) || whole > double(kAVMFrameRateWholeRateMask)) {
        logf("Image sequence sidecar {}: rate \"{}\" is out of range; the default rate stands",
             sidecar->string(), trimmed(*text));
        return 0;
    }
    return AVMFrameRate::progressiveVideoFrameRateFromFramesPerSeconds(
            AVMFramesPerSecondsMake(uint64_t(rate), 1000));
}

// The rate is the caller's to supply, so that a caller which has already read it does not search
// the sidecar for it again.
std::optional<HDFStartTimecodeText::StartTimecode>
HDFRawImageSequenceUtility::sidecarStartTimecode(const HDFURL& url, AVMVideoFrameRate rate) const
{
    const auto sidecar = metadataFilePathForVideoFile(url);
    const auto text = sidecar ? KRVXmlUtility::findXmlTagInfo("<start_tc>", *sidecar) : std::nullopt;
    if (!text) {
        return std::nullopt;
    }
    return HDFStartTimecodeText::startTimecode(trimmed(*text), rate, *sidecar);
}

AVMBCDTimecode HDFRawImageSequenceUtility::bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const
{
    const auto start = sidecarStartTimecode(url, videoFrameRateForFileAtURL(url));
    return start ? start->word : kInvalidBCDTimecode;
}

std::shared_ptr<AVMImage> HDFRawImageSequenceUtility::firstFrameImage(const HDFURL& url) const
{
    // Derived kinds get no picture from here; their frame files are not passed to the general
    // image loader.
    if (!isPlainImageSequenceUtility()) {
        return nullptr;
    }
    const auto frames = orderedRawImageSequenceFilesAtURL(url, 1);
    if (!frames || frames->empty()) {
        return nullptr;
    }
    auto image = AVMImage::imageFromFileAtURL(frames->front(), 1.0, kAVMFourCC_32ARGB);
    // A picture without a positive width and height is dropped, so callers may divide by the size
    // of any image they receive.
    const Size size = image ? image->dimensions() : Size{};
    return size.width > 0 && size.height > 0 ? image : nullptr;
}

std::optional<Size> HDFRawImageSequenceUtility::firstFrameSize(const HDFURL& url) const
{
    // From the header where it tells, so that a very large picture is not decoded for it.
    const auto frames =
            isPlainImageSequenceUtility() ? orderedRawImageSequenceFilesAtURL(url, 1) : std::nullopt;
    // Only the first frame's header is consulted. When it yields no size the code falls through to
    // a full decode, and for derived kinds that also ends in nullopt.
    const auto header =
            frames && !frames->empty() ? AVMPictureFileSize::ofFile(frames->front()) : std::nullopt;
    if (header) {
        return Size{double(header->width), double(header->height)};
    }
    const auto image = firstFrameImage(url);
    return image ? std::optional<Size>(image->dimensions()) : std::nullopt;
}

Dictionary
HDFRawImageSequenceUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                           const std::vector<std::string>& keysToLoad) const
{
    Dictionary metadata = HDFUtility::metadataDictionaryForFileAtURL(url, keysToLoad);
    if (const auto size = firstFrameSize(url)) {
        metadata.set(kHDFMediaMetadataDimensions, *size);
    }
    // The sidecar's rate and start timecode, so that a clip loaded without the parent's values
    // plays at the sequence's own rate and time. A drop-frame start ("01:00:00;02") at 29.97
    // or 59.94 makes the rate drop-frame, so that the time display counts as the camera did.
    AVMVideoFrameRate rate = videoFrameRateForFileAtURL(url);
    // The start is parsed at the rate as the sidecar states it; only its result shows whether the
    // drop-frame flag has to be added. The two steps cannot be swapped.
    const auto sidecarStart = sidecarStartTimecode(url, rate);
    const AVMBCDTimecode start = sidecarStart ? sidecarStart->word : kInvalidBCDTimecode;
    if (sidecarStart && sidecarStart->dropFrame) {
        // Drop-frame and NTSC non-drop contradict each other, so one flag is cleared as the other
        // is set. This happens before the rate is stored and before the start is turned into text,
        // so that both use the amended code.
        rate = (rate | kAVMFrameRateDropFrame) & ~kAVMFrameRateNTSCNonDrop;
        metadata.set(kHDFMediaMetadataDropFrame, uint64_t(1));
    }
    if (rate != 0) {
        metadata.set(kHDFMediaMetadataFrameRate, uint64_t(rate));
    }
    // Without a valid start neither form is written, so a reader finds both the encoded word and
    // its text or neither from this step.
    if (start != kInvalidBCDTimecode) {
        metadata.set(kHDFMediaMetadataEncodedStartTimecode, uint64_t(start));
        metadata.set(kHDFMediaMetadataTextualStartTimecode,
                     AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRate(start, rate));
    }
    return metadata;
}

// The work is done during the call and the handler runs before it returns. It receives a null
// image when there is no usable first frame, and without a handler nothing is decoded.
void HDFRawImageSequenceUtility::asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
        const HDFURL& url, uint64_t maximumImageWidth, HDFPosterHandler handler) const
{
    if (!handler) {
        return;
    }
    auto image = firstFrameImage(url);
    const Size size = image ? image->dimensions() : Size{};
    // Pictures are only ever made smaller, and a maximum of 0 means no limit. The width is above a
    // positive maximum here, so the division below cannot be by zero.
    if (image && maximumImageWidth > 0 && size.width > double(maximumImageWidth)) {
        const double width = double(maximumImageWidth);
        // The height follows the width: 6000 x 4000 at a maximum of 1500 becomes 1500 x 1000. A
        // strip of 5000 x 10 at 100 would round down to 0, so the height is held at 1 or more.
        const double height = std::max(1.0, std::floor(size.height * (width / size.width)));
        image = AVMImage::lanczos3ResizedImageFromPixelBuffer(image->pixelBuffer(), Size{width, height});
    }
    handler(image);
}

} // namespace pellix
