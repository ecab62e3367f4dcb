// A metadata set of RED's decoder library (a frame's metadata, filled by Clip::GetFrameMetadata).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellix::R3DSDK {

// Owns one library metadata handle for the object's lifetime and answers queries on it by index or
// by key. A null handle gives empty results rather than an error.
class Metadata {
public:
    Metadata();
    ~Metadata();
    // A copy would hold the same handle, and both destructors would release it.
    Metadata(const Metadata&) = delete;
    Metadata& operator=(const Metadata&) = delete;

    void* handle() const { return handle_; }
    uint32_t recordVersion() const { return version_; }
    uint32_t recordSize() const { return size_; }
    size_t MetadataCount() const;
    bool MetadataExists(const std::string& key) const;
    std::string MetadataItemKey(size_t index) const;
    std::string MetadataItemAsString(size_t index) const;
    std::string MetadataItemAsString(const std::string& key) const;
    uint32_t MetadataItemAsInt(size_t index) const;
    uint32_t MetadataItemAsInt(const std::string& key) const;
    float MetadataItemAsFloat(size_t index) const;
    float MetadataItemAsFloat(const std::string& key) const;
    int MetadataItemType(size_t index) const;
    int MetadataItemType(const std::string& key) const;

private:
    // With 8-byte pointers the three fields take 4 + 4 + 8 = 16 bytes, the number in size_; a new
    // field would change that.
    uint32_t version_ = 1;
    uint32_t size_ = 16;
    void* handle_ = nullptr;
};

} // namespace pellix::R3DSDK
