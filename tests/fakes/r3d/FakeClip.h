// The fake decoder's clips (small text files of keys and values) and how it fills a decoded
// frame: 8-bit B = frame, G = x, R = y, A = 0x7F; 16-bit R = frame * 257, G = x * 257, B = y * 257.
#pragma once

#include "readers/r3dsdk/HdrProcessingSettings.h"
#include "readers/r3dsdk/ImageProcessingSettings.h"
#include "readers/r3dsdk/R3DDecoderInterface.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fake {

using pellix::R3DSDK::fourCC;
using pellix::R3DSDK::VideoDecodeJobRecord;

struct FakeClip {
    // Stays at 7 until load has run; then 0 means loaded, 1 an unreadable or empty file and 3 a
    // wrong first line. The other entry points refuse a clip whose status is not 0.
    int status = 7;
    std::map<std::string, std::string> values;
    std::string timecode;
    std::string uuid;
    // The look file (RMD) written through the clip, when there is one.
    bool hasRmd = false;
    pellix::R3DSDK::ImageProcessingSettings rmd;
    pellix::R3DSDK::HdrProcessingSettings hdr;
    size_t hdrCount = 0;

    std::string text(const std::string& key) const
    {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    }
    // A missing key or a value without leading digits counts as 0, so a clip with no "frames" line
    // has no valid frame.
    size_t number(const std::string& key) const
    {
        return size_t(std::strtoull(text(key).c_str(), nullptr, 10));
    }
    float real(const std::string& key) const { return std::strtof(text(key).c_str(), nullptr); }

    // Loading again drops the old values and hides any look or HDR settings stored earlier, even
    // when the new file turns out to be unusable.
    int load(const char* path)
    {
        values.clear();
        hasRmd = false;
        hdrCount = 0;
        std::ifstream in(path);
        std::string line;
        if (!in || !std::getline(in, line)) {
            return status = 1;
        }
        if (line != "FAKE-R3D") {
            return status = 3;
        }
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string key, value;
            words >> key;
            // The value is the rest of the line with its inner spaces kept; a key that occurs
            // twice keeps its last value.
            std::getline(words >> std::ws, value);
            values[key] = value;
        }
        timecode = text("timecode");
        uuid = text("uuid");
        return status = 0;
    }
};

inline FakeClip* clipOf(void* handle)
{
    return static_cast<FakeClip*>(handle);
}

// Bytes of one pixel of a pixel type (0: not one the fake makes).
inline size_t pixelBytes(uint32_t pixelType)
{
    return pixelType == fourCC("BRA8") ? 4 : pixelType == fourCC("RB6I") ? 6 : 0;
}

// Gives the factor by which a mode shrinks each side. An unknown mode gives 0, which callers must
// check before dividing.
inline size_t divisorOf(uint32_t mode)
{
    switch (mode) {
    case fourCC("DFRP"):
        return 1;
    case fourCC("DHRP"):
    case fourCC("DHRG"):
        return 2;
    case fourCC("DQRG"):
        return 4;
    case fourCC("DERG"):
        return 8;
    case fourCC("DSRG"):
        return 16;
    default:
        return 0;
    }
}

inline int fillFrame(const FakeClip& clip, size_t frame, const VideoDecodeJobRecord& job)
{
    const size_t divisor = divisorOf(job.mode);
    const size_t bytes = pixelBytes(job.pixelType);
    if (job.version != 1 || job.size != 64 || divisor == 0 || bytes == 0 || !job.outputBuffer) {
        return 3;
    }
    const size_t w = clip.number("width") / divisor, h = clip.number("height") / divisor;
    // Rows may be padded but not short. A 64 by 32 clip at half size in BRA8 needs 32 * 4 = 128
    // bytes per row and 128 * 16 = 2048 in all.
    if (job.bytesPerRow < w * bytes || job.outputBufferSize < job.bytesPerRow * h) {
        return 3;
    }
    for (size_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(job.outputBuffer) + y * job.bytesPerRow;
        for (size_t x = 0; x < w; ++x) {
            if (bytes == 4) {
                const uint8_t pixel[4] = {uint8_t(frame), uint8_t(x), uint8_t(y), 0x7F};
                std::memcpy(row + 4 * x, pixel, 4);
            } else {
                // Coordinates wrap at 256 so that the product fits: 255 * 257 is 65535, and column
                // 256 looks like column 0 again.
                const uint16_t pixel[3] = {uint16_t(frame * 257), uint16_t((x & 0xFF) * 257),
                                           uint16_t((y & 0xFF) * 257)};
                std::memcpy(row + 6 * x, pixel, 6);
            }
        }
    }
    return 0;
}

// Decodes counted by the fake's hooks.
inline std::atomic<int> gActiveDecodes{0};
// Atomic because decodes run on several threads at once.
inline std::atomic<int> gDecodeCount{0};

} // namespace fake
