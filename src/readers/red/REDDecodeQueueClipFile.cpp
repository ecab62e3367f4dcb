// The questions answered about a clip file: each opens its own clip and closes it again.
#include "readers/red/REDDecodeQueue.h"

#include "base/Log.h"
#include "base/RegularFile.h"
#include "readers/r3dsdk/Clip.h"
#include "readers/r3dsdk/LibraryPathSafety.h"
#include "readers/r3dsdk/R3DDecoderInterface.h"
#include "readers/r3dsdk/R3DApiGroups.h"
#include "readers/r3dsdk/R3DSDK.h"
#include "readers/red/REDAlignedBuffer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>

namespace pellix {

namespace {

// Returned by videoFramesInR3DFileAtURL when the clip cannot be opened. It is the largest signed
// 64-bit value, so any real index compares as below it; test for it before using the count as a
// limit.
constexpr uint64_t kNoFrameCount = uint64_t(std::numeric_limits<int64_t>::max());
constexpr size_t kUuidBufferSize = 128;
constexpr size_t kAudioAlignment = 512;

std::string upper(std::string text)
{
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char above 0x7F can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// A clip opened on the path, or null when the decoder is missing or the clip's status is not 0.
// The decoder is only ever given a regular file: its open would wait on a FIFO.
std::unique_ptr<R3DSDK::Clip> openClip(const std::filesystem::path& url)
{
    // The file check runs first, so a path that is not a regular file is turned down without
    // setting off the one-time library load in decoderAvailable.
    if (!RegularFile::check(url) || !REDDecodeQueue::decoderAvailable()) {
        return nullptr;
    }
    auto clip = std::make_unique<R3DSDK::Clip>();
    // The move is required: a conditional with a plain clip would try to copy the unique_ptr. On a
    // non-zero status the clip is destroyed on return.
    return clip->LoadFrom(url.c_str()) == 0 ? std::move(clip) : nullptr;
}

// The extension test ignores case, so "a.r3d" and "A.R3D" both pass, and any other name gives null
// before the file system is touched.
std::unique_ptr<R3DSDK::Clip> openLoadableClip(const std::filesystem::path& url)
{
    return upper(url.extension().string()) == ".R3D" ? openClip(url) : nullptr;
}

void appendBigEndian(std::string& data, uint32_t value)
{
    // Shifts from the top byte down, so the order does not depend on the host: 28 is appended as
    // 00 00 00 1C.
    for (int shift = 24; shift >= 0; shift -= 8) {
        data.push_back(char((value >> shift) & 0xFF));
    }
}

// The 28-byte Sun audio header: 32-bit linear PCM of unknown length.
std::string sunAudioHeader(uint32_t sampleRate, uint32_t channels)
{
    std::string header = ".snd";
    // The order of the words is fixed by the format: data offset, data size, encoding, sample
    // rate, channels, then four zero bytes of annotation. The offset counts the magic and these
    // six words, 4 + 6 × 4 = 28, so it must change if the annotation grows.
    appendBigEndian(header, 28);
    appendBigEndian(header, 0xFFFFFFFF);
    appendBigEndian(header, 5);
    appendBigEndian(header, sampleRate);
    appendBigEndian(header, channels);
    appendBigEndian(header, 0);
    return header;
}

// Writes to a sibling file and renames it over the output, so a reader of the output path sees the
// old content or the complete new one. The sibling lies in the same folder, which keeps the rename
// within one directory.
bool writeAtomically(const std::filesystem::path& output, const std::string& data)
{
    std::filesystem::path temporary = output;
    temporary += ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // The flush is tested as well, because a write that only reached the stream's buffer can
        // still fail when it is pushed to the disk. The enclosing block closes the stream before
        // the rename.
        if (!out.write(data.data(), std::streamsize(data.size())) || !out.flush()) {
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, output, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace

std::filesystem::path REDDecodeQueue::decoderFolder()
{
    // A variable that is set but empty counts as unset, so the default folder is used rather than
    // an empty path.
    const char* folder = std::getenv(kREDDecoderFolderEnvironment);
    return folder && *folder ? std::filesystem::path(folder)
                             : std::filesystem::path(kREDDefaultDecoderFolder);
}

bool REDDecodeQueue::decoderAvailable()
{
    // The load is tried once per process and concurrent callers wait for it. A refusal or a failed
    // load is therefore final: changing the folder variable later has no effect.
    static std::once_flag once;
    std::call_once(once, [] {
        std::string why;
        // Refused here only when the check fails and the file exists. With no file there, control
        // goes on to InitializeSdk, and its status is what gets logged.
        if (!R3DSDK::LibraryPathSafety::safeRealPath(decoderFolder() / R3DSDK::kDecoderLibraryName, &why) &&
            std::filesystem::exists(decoderFolder() / R3DSDK::kDecoderLibraryName)) {
            logf("RED decoder library in {} refused: {}: R3D clips cannot be played",
                 decoderFolder().string(), why);
            return;
        }
        const int status = R3DSDK::InitializeSdk(decoderFolder().c_str(), 0);
        if (status != R3DSDK::ISInitializeOK) {
            logf("RED decoder library not loaded from {} (status {}): R3D clips cannot be played",
                 decoderFolder().string(), status);
        }
    });
    // The lambda only logs its failures, so the answer comes from the library's own loaded state.
    return R3DSDK::g_clip().Loaded();
}

bool REDDecodeQueue::canLoadClipFileAtURL(const std::filesystem::path& url)
{
    return openLoadableClip(url) != nullptr;
}

bool REDDecodeQueue::clipFileAtURLHasAudio(const std::filesystem::path& url)
{
    const auto clip = openLoadableClip(url);
    size_t blockSize = 0;
    return clip && clip->AudioBlockCountAndSize(&blockSize) != 0;
}

Size REDDecodeQueue::nativeDimensionsForR3DFile(const std::filesystem::path& url)
{
    const auto clip = openLoadableClip(url);
    // An unopened clip and a picture refused by pictureSizeFits give the same default Size; the
    // caller cannot tell them apart.
    if (!clip || !pictureSizeFits(clip->Width(), clip->Height())) {
        return {};
    }
    return Size{double(clip->Width()), double(clip->Height())};
}

double REDDecodeQueue::videoFrameRateForR3DFile(const std::filesystem::path& url)
{
    const auto clip = openLoadableClip(url);
    // 0.0 stands for a clip that could not be opened, so check it before dividing by the rate.
    return clip ? double(clip->VideoAudioFramerate()) : 0.0;
}

double REDDecodeQueue::timecodeFrameRateForR3DFile(const std::filesystem::path& url)
{
    const auto clip = openLoadableClip(url);
    return clip ? double(clip->TimecodeFramerate()) : 0.0;
}

uint64_t REDDecodeQueue::videoFramesInR3DFileAtURL(const std::filesystem::path& url)
{
    // Uses openClip, so the extension plays no part here; the timecode question below does the
    // same.
    const auto clip = openClip(url);
    return clip ? uint64_t(clip->VideoFrameCount()) : kNoFrameCount;
}

std::optional<std::string> REDDecodeQueue::textualTimecodeForR3DFileAtURL(const std::filesystem::path& url)
{
    const auto clip = openClip(url);
    const char* timecode = clip ? clip->Timecode(0) : nullptr;
    // The text is copied into a std::string while the clip is still open, so the result does not
    // depend on the clip's lifetime.
    return timecode ? std::optional<std::string>(timecode) : std::nullopt;
}

std::optional<std::string> REDDecodeQueue::uuidForR3DFileAtURL(const std::filesystem::path& url)
{
    const auto clip = openLoadableClip(url);
    char buffer[kUuidBufferSize] = {};
    if (!clip || !clip->Uuid(buffer, sizeof buffer)) {
        return std::nullopt;
    }
    return std::string(buffer);
}

bool REDDecodeQueue::extractAudioFromR3DFileAtURL(const std::filesystem::path& url,
                                                  const std::filesystem::path& output)
{
    const auto clip = openLoadableClip(url);
    size_t blockSize = 0;
    const size_t blocks = clip ? clip->AudioBlockCountAndSize(&blockSize) : 0;
    REDAlignedBuffer buffer(blockSize, kAudioAlignment);
    // A null clip leaves blocks at 0, so this test also covers the clip calls below and must stay
    // ahead of them.
    if (blocks == 0 || !buffer) {
        return false;
    }
    const uint32_t rate = clip->MetadataItemAsInt(std::string(R3DSDK::RMD_SAMPLERATE)) & 0xFFFF;
    const uint32_t mask = clip->MetadataItemAsInt(std::string(R3DSDK::RMD_CHANNEL_MASK));
    // One channel per set bit among the low four: a mask of 0b0011 gives 2, 0b1111 gives 4.
    std::string data = sunAudioHeader(rate, uint32_t(std::popcount(mask & 0xF)));
    for (size_t block = 0; block < blocks; ++block) {
        // Goes in as the buffer's capacity and comes back as the bytes decoded, so it has to be
        // reset for each block.
        size_t written = buffer.size();
        if (clip->DecodeAudioBlock(block, buffer.data(), &written) != 0) {
            // The samples are gathered in memory and written after the loop, so a failing block
            // leaves the output path untouched.
            return false;
        }
        data.append(reinterpret_cast<const char*>(buffer.data()), std::min(written, buffer.size()));
    }
    return writeAtomically(output, data);
}

std::shared_ptr<REDDecodeQueue> REDDecodeQueue::decodeQueueForRedFileAtURL(const std::filesystem::path& url,
                                                                           const Dictionary* options)
{
    auto queue = std::make_shared<REDDecodeQueue>(url, options);
    return queue->clipLoadStatus() == 0 ? queue : nullptr;
}

bool REDDecodeQueue::clipFileCanBeLoadedFromFilePath(const std::filesystem::path& path)
{
    // Unlike openLoadableClip, this compares the extension exactly: "a.r3d" is refused here, and
    // so by the two functions below.
    return path.extension() == ".R3D" && openClip(path) != nullptr;
}

std::optional<std::string> REDDecodeQueue::extractStartTimecodeFromR3DFile(const std::filesystem::path& path)
{
    return clipFileCanBeLoadedFromFilePath(path) ? textualTimecodeForR3DFileAtURL(path) : std::nullopt;
}

double REDDecodeQueue::numericVideoFrameRateForR3DFile(const std::filesystem::path& path)
{
    return clipFileCanBeLoadedFromFilePath(path) ? videoFrameRateForR3DFile(path) : 0.0;
}

} // namespace pellix
