/*
 * Builds clip dictionaries for card utilities by asking temporary MXF and FFmpeg utilities for the
 * same keys and letting the card merge the answers, and writes a start timecode in its encoded and
 * textual forms together.
 */
#include "formats/makers/CardMetadata.h"

#include "formats/HDFMetadataKeys.h"
#include "formats/digital/HDFMXFUtility.h"
#include "formats/engines/HDFFFmpegUtility.h"
#include "media/timecode/AVMTimeCode.h"

namespace pellix::card {

Dictionary mxfOverFFmpegMetadata(const HDFUtility& card, const HDFURL& url,
                                 const std::vector<std::string>& keys)
{
    return card.mergeMetadataDictionariesInListOrderedByPriority(
            {HDFMXFUtility().metadataDictionaryForFileAtURL(url, keys),
             HDFFFmpegUtility().metadataDictionaryForFileAtURL(url, keys)});
}

void setStartTimecode(Dictionary& metadata, AVMBCDTimecode start)
{
    // An invalid start leaves the entries already in the dictionary as they were.
    if (start == kInvalidBCDTimecode)
        return;
    metadata.set(kHDFMediaMetadataEncodedStartTimecode, uint64_t(start));
    metadata.set(kHDFMediaMetadataTextualStartTimecode, AVMTimeCode::textualTimecodeFromBCDTimecode(start));
}

} // namespace pellix::card
