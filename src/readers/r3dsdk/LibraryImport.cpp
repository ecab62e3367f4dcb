/*
 * Keeps the requested imports in the order they were added, duplicates included, for
 * LibraryLoader::Load to read back by index. A null file name is stored as empty text.
 */
#include "readers/r3dsdk/LibraryImport.h"

namespace pellix::R3DSDK {

void LibraryImport::AddLibrary(const char* fileName, uint32_t id, uint32_t options)
{
    entries_.push_back({id, options, fileName ? fileName : ""});
}

void LibraryImport::Reset()
{
    entries_.clear();
}

size_t LibraryImport::LibraryCount() const
{
    return entries_.size();
}

const char* LibraryImport::LibraryFilename(size_t index) const
{
    // The pointer belongs to the entry, so it must not be used after a later AddLibrary or Reset.
    return index < entries_.size() ? entries_[index].fileName.c_str() : "";
}

uint32_t LibraryImport::LibraryId(size_t index) const
{
    return index < entries_.size() ? entries_[index].id : 0;
}

uint32_t LibraryImport::LibraryOptions(size_t index) const
{
    return index < entries_.size() ? entries_[index].options : 0;
}

} // namespace pellix::R3DSDK
