// A LibRaw data stream over a file held in memory. After the header has been parsed, an overlay
// can stand in for the bytes from one offset on: it presents a tiled picture as the row-ordered
// samples LibRaw reads for uncompressed data. Every read is bounded by the stream's size.
#pragma once

#include <libraw/libraw_datastream.h>

#include <cstdint>
#include <vector>

namespace pellix {

class RawMemoryStream : public LibRaw_abstract_datastream {
public:
    RawMemoryStream(const uint8_t* bytes, size_t size);

    // From now on reads at offset and beyond come from the overlay (the stream grows to fit it).
    void setOverlay(uint64_t offset, std::vector<uint8_t> bytes);

    int valid() override { return 1; }
    int read(void* ptr, size_t size, size_t nmemb) override;
    int seek(INT64 offset, int whence) override;
    INT64 tell() override { return INT64(position_); }
    INT64 size() override { return INT64(totalSize()); }
    int get_char() override;
    char* gets(char* str, int size) override;
    int scanf_one(const char* format, void* value) override;
    int eof() override { return position_ >= totalSize(); }
    void* make_jas_stream() override { return nullptr; }

private:
    uint64_t totalSize() const;
    int byteAt(uint64_t offset) const;

    const uint8_t* bytes_;
    size_t size_;
    uint64_t position_ = 0;
    uint64_t overlayOffset_ = UINT64_MAX;
    uint64_t directEnd_ = 0; // below it, bytes come from the file: min(size_, overlayOffset_)
    std::vector<uint8_t> overlay_;
};

} // namespace pellix
