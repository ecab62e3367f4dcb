// The metadata look-ups shared by a clip and a metadata set: each forwards to the owner's group
// (its look-up entries start at `first`) with the owner's handle, and answers empty or zero when
// the group is not bound or there is no handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellix::R3DSDK {

class DynamicApi;

class MetadataItems {
public:
    MetadataItems(const DynamicApi& group, size_t first, void* owner)
        : group_(group), first_(first), owner_(owner)
    {
    }

    size_t count() const;
    bool exists(const std::string& key) const;
    std::string key(size_t index) const;
    std::string asString(size_t index) const;
    std::string asString(const std::string& key) const;
    uint32_t asInt(size_t index) const;
    uint32_t asInt(const std::string& key) const;
    float asFloat(size_t index) const;
    float asFloat(const std::string& key) const;
    int type(size_t index) const;
    int type(const std::string& key) const;

private:
    template <class Fn, class Result, class... Args>
    Result call(size_t item, Result none, Args... args) const;
    template <class Fn, class Argument>
    std::string text(size_t item, Argument argument) const;

    const DynamicApi& group_;
    size_t first_;
    void* owner_;
};

} // namespace pellix::R3DSDK
