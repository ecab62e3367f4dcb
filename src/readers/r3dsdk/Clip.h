// One R3D clip opened through RED's decoder library: its properties, metadata, markers, the
// decoding of its video frames and audio, its processing settings and look files (RMD), its colour
// matrices, trims and snapshots. Every call forwards to the clip group with the clip's handle; while
// the group is not bound nothing is called and the answers are empty (LoadFrom: kClipSdkNotReady).
#pragma once

#include "readers/r3dsdk/HdrProcessingSettings.h"
#include "readers/r3dsdk/ImageProcessingSettings.h"
#include "readers/r3dsdk/Marker.h"
#include "readers/r3dsdk/VideoDecodeJob.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellix::R3DSDK {

class Metadata;

inline constexpr int kClipSdkNotReady = -1;
// The pixel type the forms of GetMatrixAndLUT without one pass.
inline constexpr uint32_t kNoVideoPixelType = 0x5A5A5A5A;

// What a trim reports to its progress callback (the library's values).
enum CreateStatus : int32_t {
    CreateStatusStarted = 0,
    CreateStatusFrameWritten = 1,
    CreateStatusFinished = 2,
    CreateStatusFailed = 3,
};
// Answers false to stop the trim; done and total count frames.
using TrimProgressCallback = TrimProgressFn;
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

    // Processing settings: the camera's defaults, the clip's own (its look file, else as shot),
    // and the white balance picked at a picture position (x, y from 0 to 1) of a frame.
    int GetDefaultImageProcessingSettings(ImageProcessingSettings& settings) const;
    int GetClipImageProcessingSettings(ImageProcessingSettings& settings) const;
    int GetWhitebalance(ImageProcessingSettings& settings, size_t frame, float x, float y) const;
    // Writes the clip's look file (RMD), for the picture or for the blend of an HDR clip.
    bool CreateOrUpdateRmd(const ImageProcessingSettings& settings) const;
    bool CreateOrUpdateRmd(HdrMode mode, const HdrProcessingSettings& settings, size_t count) const;
    int GetRmdHdrProcessingSettings(HdrProcessingSettings& settings, size_t* count) const;

    // Colour handles (null while none can be opened) and the matrix and look-up tables that
    // develop a picture with the settings; the sizes of the arrays are the library's.
    void* OpenColorHandle() const;
    void CloseColorHandle(void* color) const;
    static int GetMatrixAndLUT(void* color, const ImageProcessingSettings& settings, VideoPixelType pixelType,
                               float* a, float* b, float* c, float* d, float* e = nullptr);
    static int GetMatrixAndLUT(void* color, const ImageProcessingSettings& settings, float* a, float* b,
                               float* c, float* d, float* e = nullptr);
    // The same on a colour handle of this clip, opened and closed around the call.
    int GetMatrixAndLUT(const ImageProcessingSettings& settings, VideoPixelType pixelType, float* a, float* b,
                        float* c, float* d, float* e = nullptr) const;
    int GetMatrixAndLUT(const ImageProcessingSettings& settings, float* a, float* b, float* c, float* d,
                        float* e = nullptr) const;

    // A new clip file of frames first to last of the source; a snapshot of one frame.
    static int CreateTrimFrom(const Clip& source, const char* path, size_t first, size_t last, bool flag,
                              void* privateData, TrimProgressCallback progress);
    static int CreateSnapshotFrom(const Clip& source, const char* path, size_t frame);

    // Fills the marker at the index; false when there is none.
    bool GetMarker(size_t index, Marker& marker) const;

private:
    template <class Fn>
    Fn entry(size_t index) const;

    void* reserved_ = nullptr;
};

} // namespace pellix::R3DSDK
