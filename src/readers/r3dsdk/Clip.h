// One R3D clip opened through RED's decoder library: its properties, metadata and the decoding of
// its video frames and audio. Every call forwards to the clip group with the clip's handle; while
// the group is not bound nothing is called and the answers are empty (LoadFrom: kClipSdkNotReady).
#pragma once

#include "readers/r3dsdk/VideoDecodeJob.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellix::R3DSDK {

class Metadata;

inline constexpr int kClipSdkNotReady = -1;
inline constexpr char RMD_SAMPLERATE[] = "samplerate";
inline constexpr char RMD_CHANNEL_MASK[] = "channel_mask";

class Clip {
public:
    Clip();
    explicit Clip(const char* path);
    ~Clip();
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    // The library's own clip object (null while the clip group is not bound).
    void* handle() const { return reserved_; }
    int LoadFrom(const char* path);
    int Status() const;
    int Close();
    int CloseFileHandles();

    size_t Width() const;
    size_t Height() const;
    size_t VideoFrameCount() const;
    size_t VideoTrackCount() const;
    size_t AudioChannelCount() const;
    uint64_t AudioSampleCount() const;
    size_t MinimumColorVersion() const;
    size_t MarkerCount() const;
    // The number of audio blocks (0: no audio); the block size in bytes goes to blockSize.
    size_t AudioBlockCountAndSize(size_t* blockSize) const;
    float VideoAudioFramerate() const;
    float TimecodeFramerate() const;
    // Text owned by the library; null when there is none.
    const char* Timecode(size_t frame) const;
    const char* AbsoluteTimecode(size_t frame) const;
    const char* EdgeTimecode(size_t frame) const;
    const char* GetRmdPath() const;
    // Writes the UUID text, cut to fit and terminated, into the caller's buffer of `capacity` bytes.
    bool Uuid(char* buffer, size_t capacity) const;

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
    int GetFrameMetadata(Metadata& metadata, size_t frame) const;

    int DecodeVideoFrame(size_t frame, const VideoDecodeJob& job) const;
    int VideoTrackDecodeFrame(size_t track, size_t frame, const VideoDecodeJob& job) const;
    // size: the buffer's capacity in, the bytes written out.
    int DecodeAudioBlock(size_t block, void* buffer, size_t* size) const;
    int DecodeAudio(uint64_t position, size_t* samples, void* buffer, size_t bufferSize) const;

private:
    template <class Fn>
    Fn entry(size_t index) const;

    void* reserved_ = nullptr;
};

} // namespace pellix::R3DSDK
