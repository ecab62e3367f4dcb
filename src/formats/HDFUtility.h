// The root of every format utility: identity (name, display mask, engine, maker, container
// family), class equality, archiving, and the default answers of every probe a subclass may
// override. Also the clip metadata dictionary: base keys, file-system entries, merge by priority.
#pragma once

#include "base/Dictionary.h"
#include "base/Object.h"
#include "formats/HDFNodeType.h"
#include "media/time/AVMVideoFrameRate.h"
#include "media/timecode/AVMBCDTimecode.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pellix {

// An empty path stands for "no URL".
using HDFURL = std::filesystem::path;
using HDFNodeTypeHandler = std::function<void(HDFNodeType)>;
using HDFMetadataHandler = std::function<void(Dictionary)>;
using HDFBoolHandler = std::function<void(bool)>;

// The five values that tell one utility class from another to the parent and the user.
struct HDFUtilityIdentity {
    const char* name;
    const char* displayMask;
    uint64_t nativePlaybackEngine;
    uint64_t manufacturer;
    uint64_t mediaFileFormat;
};

class HDFUtility : public Object, public std::enable_shared_from_this<HDFUtility> {
public:
    HDFUtility();
    ~HDFUtility() override = default;
    HDFUtility(const HDFUtility&) = delete;
    HDFUtility& operator=(const HDFUtility&) = delete;

    // --- archiving: "name", "mask", "engine", "manu", "mediaFormat" ---
    void encodeWithCoder(Dictionary& coder) const;
    // A new instance of T whose five fields are the archived ones (absent keys: "" and 0).
    template <class T = HDFUtility>
    static std::shared_ptr<T> initWithCoder(const Dictionary& coder)
    {
        auto utility = std::make_shared<T>();
        utility->decodeFields(coder);
        return utility;
    }

    // --- equality: same class exactly; names and numbers are not compared ---
    bool isEqualToUtility(const Object* object) const;
    bool isEqualTo(const Object* object) const { return isEqualToUtility(object); }
    bool isEqual(const Object* object) const { return isEqualToUtility(object); }

    // --- kind ---
    // The utility's clips are folders of frames, one picture a file; false by default.
    virtual bool readsFrameFolders() const { return false; }

    // --- probes (defaults: nothing recognised) ---
    virtual HDFNodeType nodeTypeOfFileAtURL(const HDFURL& url) const;
    // Both call the handler exactly once; the defaults call it with 0 at once.
    virtual void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const;
    virtual void discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const;
    virtual std::shared_ptr<Object>
    completeFormatVolumeFromVideoNode(const std::shared_ptr<Object>& node) const;
    virtual std::shared_ptr<Object> completeFormatVolumeFromVideoFileAtURL(const HDFURL& url) const;
    // Something that is not a folder exists at the path.
    bool itemAtURLExistsAndIsAFile(const HDFURL& url) const;
    virtual AVMBCDTimecode bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const;
    // The sidecar file describing the clip; empty when the format has none.
    virtual HDFURL metadataFileCorrespondingToVideoFile(const HDFURL& url) const;
    virtual std::vector<HDFURL> orderedVolumeURLsForVideoFile(const HDFURL& url) const;
    virtual std::vector<HDFURL> orderedSpanURLsForVideoFile(const HDFURL& url) const;
    virtual AVMVideoFrameRate videoFrameRateForFileAtURL(const HDFURL& url) const;

    // --- metadata ---
    // On the global queue: metadataDictionaryForFileAtURL, handed to the handler there.
    void loadMetadataValuesAsynchronuslyForFileAtURL(const HDFURL& url, HDFMetadataHandler handler) const;
    void loadMetadataValuesAsynchronuslyForFileAtURLKeysToLoad(const HDFURL& url,
                                                               std::vector<std::string> keys,
                                                               HDFMetadataHandler handler) const;
    // "Media File", "Size", "Creation Date", "Date Last Modified"; empty when the item has no
    // readable attributes.
    Dictionary fileSystemMetadataForFileAtURL(const HDFURL& url) const;
    // The base keys as "Unknown", "Media Format" (the name; "Unknown" for a plain HDFUtility)
    // and the file-system entries. The keys are not consulted.
    virtual Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                                      const std::vector<std::string>& keysToLoad = {}) const;
    // The first dictionary has the highest priority; "Unknown" values never override.
    Dictionary
    mergeMetadataDictionariesInListOrderedByPriority(const std::vector<Dictionary>& dictionaries) const;

    // --- identity ---
    std::string name() const;
    void setName(std::string name);
    std::string displayMask() const;
    void setDisplayMask(std::string mask);
    uint64_t nativePlaybackEngine() const;
    void setNativePlaybackEngine(uint64_t engine);
    uint64_t manufacturer() const;
    void setManufacturer(uint64_t manufacturer);
    uint64_t mediaFileFormat() const;
    void setMediaFileFormat(uint64_t format);

    // --- class operations ---
    // A new plain HDFUtility, whichever class it is asked through (unless that class overrides it).
    static std::shared_ptr<HDFUtility> utility();
    // The one plain HDFUtility; classes with a singleton of their own hide this.
    static std::shared_ptr<HDFUtility> sharedInstance();
    // "Size", "Creation Date", "Date Last Modified", "Dimensions", "Frame Rate",
    // "Start Timecode", "Duration", "Drop Frame", "Additional Metadata", "Manufacturer",
    // "Video Bit Rate".
    static const std::vector<std::string>& allMetadataKeys();
    static Dictionary emptyMetadataDictionary();

protected:
    void setIdentity(std::string name, std::string displayMask, uint64_t engine, uint64_t manufacturer,
                     uint64_t mediaFileFormat);
    void setIdentity(const HDFUtilityIdentity& identity)
    {
        setIdentity(identity.name, identity.displayMask, identity.nativePlaybackEngine, identity.manufacturer,
                    identity.mediaFileFormat);
    }

private:
    void decodeFields(const Dictionary& coder);

    mutable std::mutex mutex_;
    std::string name_;
    std::string displayMask_;
    uint64_t nativePlaybackEngine_ = 0;
    uint64_t manufacturer_ = 0;
    uint64_t mediaFileFormat_ = 0;
};

using HDFUtilityRef = std::shared_ptr<HDFUtility>;
using HDFUtilityList = std::vector<HDFUtilityRef>;

} // namespace pellix
