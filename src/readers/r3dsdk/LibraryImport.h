// The further libraries RED's decoder library asks the SDK to load: file name, id, option bits.
#pragma once

#include "readers/r3dsdk/R3DDecoderInterface.h"

#include <string>
#include <vector>

namespace pellix::R3DSDK {

class LibraryImport : public virtual ILibraryImport {
public:
    void AddLibrary(const char* fileName, uint32_t id, uint32_t options) override;
    void Reset() override;
    size_t LibraryCount() const override;
    // Empty text, id 0 and options 0 for an index out of range.
    const char* LibraryFilename(size_t index) const override;
    uint32_t LibraryId(size_t index) const override;
    uint32_t LibraryOptions(size_t index) const override;

private:
    struct Entry {
        uint32_t id;
        uint32_t options;
        std::string fileName;
    };
    std::vector<Entry> entries_;
};

} // namespace pellix::R3DSDK
