/*
 * Turns each metadata query into a call through the group's function table, with owner_ as the
 * first argument. The entry is found at first_ plus the item's offset, so any group that lists its
 * items in this order can be served by giving its own start. Plain values go through call, strings
 * through text.
 */
#include "readers/r3dsdk/MetadataItems.h"

#include "readers/r3dsdk/R3DApiGroups.h"
#include "readers/r3dsdk/StringTransfer.h"

namespace pellix::R3DSDK {

template <class Fn, class Result, class... Args>
Result MetadataItems::call(size_t item, Result none, Args... args) const
{
    // The entry is found by number, so the compiler cannot check that Fn matches the function
    // stored there; the two must be kept in step.
    const auto fn = group_.entry<Fn>(first_ + item);
    return fn && owner_ ? fn(owner_, args...) : none;
}

template <class Fn, class Argument>
std::string MetadataItems::text(size_t item, Argument argument) const
{
    const auto fn = group_.entry<Fn>(first_ + item);
    if (!fn || !owner_) {
        return {};
    }
    // The function gets the transfer object to deliver its text into, and its own return value is
    // ignored.
    StringTransfer transfer;
    fn(owner_, argument, &transfer);
    return transfer.Retrieve();
}

size_t MetadataItems::count() const
{
    // The fallback's type decides the Result type, hence size_t(0): a plain 0 would make it int
    // and narrow the count.
    return call<MetadataCountFn>(MetadataItem::MetadataCount, size_t(0));
}

bool MetadataItems::exists(const std::string& key) const
{
    return call<MetadataExistsFn>(MetadataItem::MetadataExists, false, key.c_str());
}

std::string MetadataItems::key(size_t index) const
{
    return text<MetadataKeyFn>(MetadataItem::MetadataItemKey, index);
}

std::string MetadataItems::asString(size_t index) const
{
    return text<MetadataStringAtFn>(MetadataItem::StringAt, index);
}

std::string MetadataItems::asString(const std::string& key) const
{
    // The characters belong to the caller's key, which outlives the call.
    return text<MetadataStringForFn>(MetadataItem::StringFor, key.c_str());
}

uint32_t MetadataItems::asInt(size_t index) const
{
    return call<MetadataIntAtFn>(MetadataItem::IntAt, uint32_t(0), index);
}

uint32_t MetadataItems::asInt(const std::string& key) const
{
    return call<MetadataIntForFn>(MetadataItem::IntFor, uint32_t(0), key.c_str());
}

float MetadataItems::asFloat(size_t index) const
{
    return call<MetadataFloatAtFn>(MetadataItem::FloatAt, 0.0f, index);
}

float MetadataItems::asFloat(const std::string& key) const
{
    return call<MetadataFloatForFn>(MetadataItem::FloatFor, 0.0f, key.c_str());
}

int MetadataItems::type(size_t index) const
{
    return call<MetadataTypeAtFn>(MetadataItem::TypeAt, 0, index);
}

int MetadataItems::type(const std::string& key) const
{
    return call<MetadataTypeForFn>(MetadataItem::TypeFor, 0, key.c_str());
}

} // namespace pellix::R3DSDK
