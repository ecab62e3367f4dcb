// One row of the metadata window: a label and the value's text.
#pragma once

#include <string>

namespace pellix {

struct PXPMetadataPair {
    std::string key;
    std::string value;

    static PXPMetadataPair pairWithKey(std::string key, std::string value)
    {
        return {std::move(key), std::move(value)};
    }
    friend bool operator==(const PXPMetadataPair&, const PXPMetadataPair&) = default;
};

} // namespace pellix
