// A decoded still picture as it comes out of an image file: interleaved RGB or RGBA samples of 8
// or 16 bits (16-bit samples in the machine's byte order), rows top first. Recognises JPEG, PNG,
// TIFF and DPX data by their first bytes and refuses pictures too large to hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace pellix {

class AVMBitmapImageRep {
public:
    // Format flags as image files report them.
    static constexpr uint32_t kAlphaFirstBitmapFormat = 1;
    static constexpr uint32_t kFloatingPointSamplesBitmapFormat = 4;
    // Sides and pixel counts beyond these are refused before anything is allocated.
    static constexpr uint64_t kMaxSide = 65535;
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 27;

    // Whether a picture of this size is within the limits above.
    static bool canHold(uint64_t width, uint64_t height);
    // A zeroed picture; nothing (silently) for an unsupported sample layout or an oversized picture.
    static std::optional<AVMBitmapImageRep> make(uint64_t width, uint64_t height, uint32_t bitsPerSample,
                                                 uint32_t samplesPerPixel);
    // The same with its samples left unset, for decoders that write every row.
    static std::optional<AVMBitmapImageRep>
    makeForOverwrite(uint64_t width, uint64_t height, uint32_t bitsPerSample, uint32_t samplesPerPixel);
    // Nothing (with one log line) for data that is not a readable picture of a known kind.
    static std::optional<AVMBitmapImageRep> imageRepWithData(const uint8_t* data, size_t size);
    static std::optional<AVMBitmapImageRep> imageRepWithContentsOfFile(const std::filesystem::path& path);

    // A file's bytes as read whole.
    struct FileContents {
        std::shared_ptr<void> storage;
        size_t size = 0;
        const uint8_t* bytes() const { return static_cast<const uint8_t*>(storage.get()); }
    };
    // Nothing (with one log line) for a file that cannot be read or is too large to read.
    static std::optional<FileContents> contentsOfFile(const std::filesystem::path& path);
    // The picture in the contents read from path; nothing (with one log line) when there is none.
    static std::optional<AVMBitmapImageRep> imageRepWithFileContents(const FileContents& contents,
                                                                     const std::filesystem::path& path);

    uint64_t width() const { return width_; }
    uint64_t height() const { return height_; }
    uint32_t bitsPerSample() const { return bitsPerSample_; }
    uint32_t samplesPerPixel() const { return samplesPerPixel_; }
    uint32_t bitsPerPixel() const { return bitsPerSample_ * samplesPerPixel_; }
    uint64_t bytesPerRow() const { return bytesPerRow_; }
    uint32_t bitmapFormat() const { return bitmapFormat_; }
    void setBitmapFormat(uint32_t flags) { bitmapFormat_ = flags; }
    uint8_t* bitmapData() { return data_.get(); }
    const uint8_t* bitmapData() const { return data_.get(); }
    size_t dataSize() const { return size_t(bytesPerRow_ * height_); }
    uint8_t* row(uint64_t y) { return data_.get() + y * bytesPerRow_; }

private:
    AVMBitmapImageRep(uint64_t width, uint64_t height, uint32_t bitsPerSample, uint32_t samplesPerPixel);
    // The decoders say nothing; the callers above log one line per failure.
    static std::optional<AVMBitmapImageRep> decodeData(const uint8_t* data, size_t size);

    uint64_t width_;
    uint64_t height_;
    uint32_t bitsPerSample_;
    uint32_t samplesPerPixel_;
    uint64_t bytesPerRow_;
    uint32_t bitmapFormat_ = 0;
    std::unique_ptr<uint8_t[]> data_;
};

} // namespace pellix
