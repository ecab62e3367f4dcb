/*
 * Supplies the base behaviour that format utilities inherit: identity fields behind one mutex,
 * probes that recognise nothing, and the clip metadata dictionary. A metadata request goes from
 * the asynchronous loader over the global queue to the virtual metadataDictionaryForFileAtURL,
 * which lays the values it finds over a dictionary filled with "Unknown". The mutex is not
 * recursive, so code that holds it must not call the accessors or setIdentity.
 */
#include "formats/HDFUtility.h"

#include "base/GlobalQueue.h"
#include "formats/HDFMetadataKeys.h"
#include "formats/HDFSharedInstance.h"
#include "formats/HDFFileAttributes.h"

#include <typeinfo>

namespace pellix {

HDFUtility::HDFUtility()
{
    setIdentity("Format", "Format", 0, 0, 0);
}

// All five fields change under one lock, so encodeWithCoder on another thread sees either the old
// identity or the new one, not a mixture.
void HDFUtility::setIdentity(std::string name, std::string displayMask, uint64_t engine,
                             uint64_t manufacturer, uint64_t mediaFileFormat)
{
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
    displayMask_ = std::move(displayMask);
    nativePlaybackEngine_ = engine;
    manufacturer_ = manufacturer;
    mediaFileFormat_ = mediaFileFormat;
}

// One lock spans the five reads. Calling the public getters instead would let a setter slip in
// between two fields.
void HDFUtility::encodeWithCoder(Dictionary& coder) const
{
    std::lock_guard lock(mutex_);
    coder.set("name", name_);
    coder.set("mask", displayMask_);
    coder.set("engine", nativePlaybackEngine_);
    coder.set("manu", manufacturer_);
    coder.set("mediaFormat", mediaFileFormat_);
}

// The key names must match those written by encodeWithCoder, or a field silently falls back to ""
// or 0.
void HDFUtility::decodeFields(const Dictionary& coder)
{
    setIdentity(coder.string("name").value_or(""), coder.string("mask").value_or(""),
                coder.unsignedIntegerValue("engine"), coder.unsignedIntegerValue("manu"),
                coder.unsignedIntegerValue("mediaFormat"));
}

bool HDFUtility::isEqualToUtility(const Object* object) const
{
    // The cast gives null for a null object or one of another family, and both then compare
    // unequal. The typeid test is exact, so a subclass instance never equals a plain HDFUtility,
    // whichever side asks.
    const auto* other = dynamic_cast<const HDFUtility*>(object);
    return other && typeid(*other) == typeid(*this);
}

HDFNodeType HDFUtility::nodeTypeOfFileAtURL(const HDFURL&) const
{
    return kHDFNodeTypeNone;
}

// The handler runs on the caller's thread before this returns, so a caller must not hold a lock
// that its handler also takes.
void HDFUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL&, HDFNodeTypeHandler handler) const
{
    if (handler)
        handler(kHDFNodeTypeNone);
}

void HDFUtility::discoverFormatNodeTypeOfItemAtURL(const HDFURL&, HDFNodeTypeHandler handler) const
{
    if (handler)
        handler(kHDFNodeTypeNone);
}

std::shared_ptr<Object> HDFUtility::completeFormatVolumeFromVideoNode(const std::shared_ptr<Object>&) const
{
    return nullptr;
}

std::shared_ptr<Object> HDFUtility::completeFormatVolumeFromVideoFileAtURL(const HDFURL&) const
{
    return nullptr;
}

bool HDFUtility::itemAtURLExistsAndIsAFile(const HDFURL& url) const
{
    if (url.empty())
        return false;
    // The error_code overload reports a failed lookup through ec instead of throwing. Because
    // status follows symbolic links, a link to a folder counts as a folder and is refused.
    std::error_code ec;
    const auto status = std::filesystem::status(url, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

AVMBCDTimecode HDFUtility::bcdStartTimecodeForVideoFileAtURL(const HDFURL&) const
{
    return kInvalidBCDTimecode;
}

HDFURL HDFUtility::metadataFileCorrespondingToVideoFile(const HDFURL&) const
{
    return {};
}

std::vector<HDFURL> HDFUtility::orderedVolumeURLsForVideoFile(const HDFURL&) const
{
    return {};
}

std::vector<HDFURL> HDFUtility::orderedSpanURLsForVideoFile(const HDFURL&) const
{
    return {};
}

// Rate 0 means not known; HDFStartTimecodeText then leaves the frames field unchecked.
AVMVideoFrameRate HDFUtility::videoFrameRateForFileAtURL(const HDFURL&) const
{
    return 0;
}

void HDFUtility::loadMetadataValuesAsynchronuslyForFileAtURL(const HDFURL& url,
                                                             HDFMetadataHandler handler) const
{
    loadMetadataValuesAsynchronuslyForFileAtURLKeysToLoad(url, allMetadataKeys(), std::move(handler));
}

void HDFUtility::loadMetadataValuesAsynchronuslyForFileAtURLKeysToLoad(const HDFURL& url,
                                                                       std::vector<std::string> keys,
                                                                       HDFMetadataHandler handler) const
{
    // Without a handler nobody would receive the result, so the file is not read at all.
    if (!handler)
        return;
    // The lock yields null when no shared_ptr owns this object. Otherwise the strong reference
    // keeps the utility alive until the queued task has finished.
    auto self = std::const_pointer_cast<HDFUtility>(weak_from_this().lock());
    if (!self) {
        // Not shared, so it may be gone before a queued task runs: read now, answer on the queue.
        GlobalQueue::shared().async([metadata = metadataDictionaryForFileAtURL(url, keys),
                                     handler]() mutable { handler(std::move(metadata)); });
        return;
    }
    // The task owns its url and keys because the caller's may be gone when it runs. The call is
    // virtual, so a subclass's override runs on a queue thread and must tolerate that.
    GlobalQueue::shared().async([self, url, keys = std::move(keys), handler = std::move(handler)] {
        handler(self->metadataDictionaryForFileAtURL(url, keys));
    });
}

Dictionary HDFUtility::fileSystemMetadataForFileAtURL(const HDFURL& url) const
{
    Dictionary metadata;
    const auto attributes = HDFFileAttributes::attributesOfItemAtPath(url);
    // An empty result lets metadataDictionaryForFileAtURL keep its "Unknown" entries for size and
    // dates.
    if (!attributes)
        return metadata;
    metadata.set(kHDFMediaMetadataFileURL, url);
    metadata.set(kHDFMediaMetadataSize, attributes->size);
    metadata.set(kHDFMediaMetadataCreationDate, HDFFileAttributes::dateDescription(attributes->creationDate));
    metadata.set(kHDFMediaMetadataModificationDate,
                 HDFFileAttributes::dateDescription(attributes->modificationDate));
    return metadata;
}

Dictionary HDFUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                      const std::vector<std::string>&) const
{
    // The "Unknown" entries go in first so that later values replace them. "Media File" is not a
    // base key, so it is missing altogether when the attributes cannot be read.
    Dictionary metadata = emptyMetadataDictionary();
    // An exact class test: a subclass that does not override this method still reports its own
    // name as the format.
    const bool plain = typeid(*this) == typeid(HDFUtility);
    metadata.set(kHDFMediaMetadataMediaFormat, plain ? std::string(kHDFMetadataValueUnknown) : name());
    for (const auto& [key, value] : fileSystemMetadataForFileAtURL(url))
        metadata.set(key, value);
    return metadata;
}

Dictionary HDFUtility::mergeMetadataDictionariesInListOrderedByPriority(
        const std::vector<Dictionary>& dictionaries) const
{
    Dictionary merged = emptyMetadataDictionary();
    const Value unknown(kHDFMetadataValueUnknown);
    // Walks from lowest to highest priority, so the most important value is written last and wins.
    // With {Size: 10} first and {Size: 20, Duration: 5} second, the result holds Size 10 and
    // Duration 5; were the first Size "Unknown", 20 would stand.
    for (auto it = dictionaries.rbegin(); it != dictionaries.rend(); ++it) {
        for (const auto& [key, value] : *it) {
            if (!(value == unknown))
                merged.set(key, value);
        }
    }
    return merged;
}

// Returns a copy made under the lock, so the caller's string stays intact if another thread
// renames the utility.
std::string HDFUtility::name() const
{
    std::lock_guard lock(mutex_);
    return name_;
}

void HDFUtility::setName(std::string name)
{
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

std::string HDFUtility::displayMask() const
{
    std::lock_guard lock(mutex_);
    return displayMask_;
}

void HDFUtility::setDisplayMask(std::string mask)
{
    std::lock_guard lock(mutex_);
    displayMask_ = std::move(mask);
}

uint64_t HDFUtility::nativePlaybackEngine() const
{
    std::lock_guard lock(mutex_);
    return nativePlaybackEngine_;
}

void HDFUtility::setNativePlaybackEngine(uint64_t engine)
{
    std::lock_guard lock(mutex_);
    nativePlaybackEngine_ = engine;
}

uint64_t HDFUtility::manufacturer() const
{
    std::lock_guard lock(mutex_);
    return manufacturer_;
}

void HDFUtility::setManufacturer(uint64_t manufacturer)
{
    std::lock_guard lock(mutex_);
    manufacturer_ = manufacturer;
}

uint64_t HDFUtility::mediaFileFormat() const
{
    std::lock_guard lock(mutex_);
    return mediaFileFormat_;
}

void HDFUtility::setMediaFileFormat(uint64_t format)
{
    std::lock_guard lock(mutex_);
    mediaFileFormat_ = format;
}

std::shared_ptr<HDFUtility> HDFUtility::utility()
{
    return std::make_shared<HDFUtility>();
}

// Callers share one object, so a setter called through it changes the identity seen by all of
// them.
std::shared_ptr<HDFUtility> HDFUtility::sharedInstance()
{
    return hdfSharedInstance<HDFUtility>();
}

const std::vector<std::string>& HDFUtility::allMetadataKeys()
{
    static const std::vector<std::string> keys{kHDFMediaMetadataSize,
                                               kHDFMediaMetadataCreationDate,
                                               kHDFMediaMetadataModificationDate,
                                               kHDFMediaMetadataDimensions,
                                               kHDFMediaMetadataFrameRate,
                                               kHDFMediaMetadataTextualStartTimecode,
                                               kHDFMediaMetadataDuration,
                                               kHDFMediaMetadataDropFrame,
                                               kHDFMediaMetadataAdditionalMetadata,
                                               kHDFMediaMetadataManufacturer,
                                               kHDFMediaMetadataVideoBitRate};
    return keys;
}

// Builds a new dictionary on each call, which callers are free to fill in.
Dictionary HDFUtility::emptyMetadataDictionary()
{
    Dictionary metadata;
    for (const auto& key : allMetadataKeys())
        metadata.set(key, kHDFMetadataValueUnknown);
    return metadata;
}

} // namespace pellix
