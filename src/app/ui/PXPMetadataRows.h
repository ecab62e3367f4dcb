// Turns a clip metadata dictionary into the metadata window's rows: the fixed rows in their
// order with their values formatted, then the maker's extra entries sorted by key. A value
// counts as present when it is there and is not "Unknown".
#pragma once

#include "app/ui/PXPMetadataPair.h"
#include "base/Dictionary.h"

#include <optional>
#include <string>
#include <vector>

namespace pellix {

class PXPMetadataRows {
public:
    // Empty when the dictionary has no "Media File": then nothing is to change.
    static std::optional<std::vector<PXPMetadataPair>> rowsForMetadata(const Dictionary& metadata);
    // The window title: the last component of the clip's path; empty without "Media File".
    static std::string titleForMetadata(const Dictionary& metadata);

    // "hh:mm:ss" with ".hh" hundredths when there are any: 3725.25 gives "01:02:05.25".
    static std::string durationText(const Value& seconds);
    // "frames / nominal seconds" of a frame-rate code: 29.97 gives "30000 / 1001".
    static std::string frameRateText(const Value& code);
    // The text a value shows in a row: texts as they are, numbers in decimal, sizes as
    // "{w, h}", dates in UTC, lists and dictionaries spelled out.
    static std::string textDescription(const Value& value);
};

} // namespace pellix
