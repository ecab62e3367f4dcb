/*
 * Creates a metadata handle through the g_metadata group, reads from it and releases it at
 * destruction. The group must be bound before an object is constructed, because a handle missing
 * then is not created later. Each read builds a short-lived MetadataItems over the current handle.
 */
#include "readers/r3dsdk/Metadata.h"

#include "readers/r3dsdk/MetadataItems.h"
#include "readers/r3dsdk/R3DApiGroups.h"

namespace pellix::R3DSDK {

namespace {
MetadataItems items(void* handle)
{
    // MetadataCount is passed as the position of the first item entry; MetadataItems adds its own
    // offsets to it.
    return MetadataItems(g_metadata(), MetadataEntry::MetadataCount, handle);
}
} // namespace

Metadata::Metadata()
{
    if (const auto create = g_metadata().entry<MetadataCreateFn>(MetadataEntry::Create)) {
        handle_ = create();
    }
}

Metadata::~Metadata()
{
    // The entry is looked up at this moment, not kept from construction; without it or a handle,
    // no call is made.
    const auto release = g_metadata().entry<MetadataReleaseFn>(MetadataEntry::Release);
    if (release && handle_) {
        release(handle_);
    }
}

size_t Metadata::MetadataCount() const
{
    return items(handle_).count();
}
bool Metadata::MetadataExists(const std::string& key) const
{
    return items(handle_).exists(key);
}
std::string Metadata::MetadataItemKey(size_t index) const
{
    return items(handle_).key(index);
}
std::string Metadata::MetadataItemAsString(size_t index) const
{
    return items(handle_).asString(index);
}
std::string Metadata::MetadataItemAsString(const std::string& key) const
{
    return items(handle_).asString(key);
}
// A result of 0 can be a stored value, but also means that the handle or the entry is missing.
uint32_t Metadata::MetadataItemAsInt(size_t index) const
{
    return items(handle_).asInt(index);
}
uint32_t Metadata::MetadataItemAsInt(const std::string& key) const
{
    return items(handle_).asInt(key);
}
float Metadata::MetadataItemAsFloat(size_t index) const
{
    return items(handle_).asFloat(index);
}
float Metadata::MetadataItemAsFloat(const std::string& key) const
{
    return items(handle_).asFloat(key);
}
int Metadata::MetadataItemType(size_t index) const
{
    return items(handle_).type(index);
}
int Metadata::MetadataItemType(const std::string& key) const
{
    return items(handle_).type(key);
}

} // namespace pellix::R3DSDK
