// AVCHD camera clips: MPEG transport streams (".MTS") under BDMV/STREAM whose video carries the
// HDMV registration, with clip-information files in BDMV/CLIPINF and the start timecode in the
// stream's "MDPM" SEI user data. The maker utilities refine the folder rules and the reading.
#pragma once

#include "formats/HDFUtility.h"
#include "formats/digital/AVCHDTimecodeSEI.h"

#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <string_view>

namespace pellix {

class HDFAVCHDUtility : public HDFUtility {
public:
    HDFAVCHDUtility();

    // 9 for a file whose first video stream is tagged "HDMV" (any case), else 0; answered at once.
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    void discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // An AVF_INFO folder beside (or one above) the card's AVCHD folder holding AVIN0001.BNP,
    // AVIN0001.INP and AVIN0001.INT.
    bool avfInfoFolderIsIntactForItemAtURL(const HDFURL& url) const;
    // FFmpeg's dictionary; without a start timecode there, the stream's own.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    // For ".MTS" files, bcdStartTimecodeFromMTSVideoFile.
    AVMBCDTimecode bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const override;
    // The clip's file in BDMV/CLIPINF.
    std::optional<std::string> clipFileForAVCHDVideoFile(const std::string& path) const;
    HDFURL metadataFileCorrespondingToVideoFile(const HDFURL& url) const override;
    // The SEI timecode within the first 50 000 bytes, when FFmpeg finds the clip's frame rate.
    virtual AVMBCDTimecode bcdStartTimecodeFromMTSVideoFile(const HDFURL& url) const;
    // Every ".MTS" of the clip's STREAM folder.
    std::vector<HDFURL> orderedVolumeURLsForVideoFile(const HDFURL& url) const override;

    static std::shared_ptr<HDFAVCHDUtility> sharedInstance();

protected:
    // The HDMV probe: 9 or 0.
    HDFNodeType hdmvLevel(const HDFURL& url) const;
    // The HDMV probe's answer for a file whose folder ends with streamSuffix (upper-cased) on a
    // card that passes the maker's test; else 0.
    void determineMakerLevel(const HDFURL& url, std::string_view streamSuffix,
                             const std::function<bool()>& cardTest, HDFNodeTypeHandler handler) const;
    // The SEI timecode that follows header within the file's first count bytes.
    static AVMBCDTimecode timecodeInPrefix(const HDFURL& url, size_t count,
                                           const AVCHDTimecodeSEI::Pattern& header);
};

} // namespace pellix
