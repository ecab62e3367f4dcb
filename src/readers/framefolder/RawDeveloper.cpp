/*
 * Hands raw frames to the calling thread's developer process and returns what it answers. Each
 * request follows one order: get room in the shared input block, fill it with the file's bytes,
 * then ask about that many bytes. The block belongs to the thread's process object and is reused,
 * so a later frame overwrites an earlier one.
 */
#include "readers/framefolder/RawDeveloper.h"

#include "readers/framefolder/RawDeveloperProcess.h"

#include <cstring>

namespace pellix {

std::optional<RawFileBytes> RawDeveloper::readFile(const std::filesystem::path& path, std::string* error)
{
    return RawFileBytes::read(path, error);
}

std::optional<RawPicture> RawDeveloper::develop(const uint8_t* bytes, size_t size,
                                                const RawDevelopOptions& options, std::string* error)
{
    // Callers may pass no error string, but the process object writes its reason through the
    // pointer unchecked, so a local string stands in.
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    auto& process = RawDeveloperProcess::forThisThread();
    uint8_t* room = process.inputRoom(size, &reason);
    if (!room) {
        return std::nullopt;
    }
    // The copy must be complete before the request, because the developer process reads this same
    // memory.
    std::memcpy(room, bytes, size);
    return process.develop(size, options, &reason);
}

std::optional<RawPicture> RawDeveloper::developFile(const std::filesystem::path& path,
                                                    const RawDevelopOptions& options, std::string* error)
{
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    auto& process = RawDeveloperProcess::forThisThread();
    // Read straight into the block the developer process reads the frame from.
    const auto size = RawFileBytes::readInto(
            path, [&](size_t bytes) { return process.inputRoom(bytes, &reason); }, &reason);
    // Tests whether there is a size, not its value: an empty file gives zero and still goes on to
    // the developer.
    if (!size) {
        return std::nullopt;
    }
    return process.develop(*size, options, &reason);
}

void RawDeveloper::developOnCallingThreadOnly()
{
    // Both settings belong to the current thread, so each worker has to make this call itself.
    RawDeveloperProcess::forThisThread().setThreadsOfItsOwn(false);
    RawFileBytes::keepBlockOnThisThread();
}

bool RawDeveloper::canUnpack(const uint8_t* bytes, size_t size)
{
    auto& process = RawDeveloperProcess::forThisThread();
    std::string error;
    uint8_t* room = process.inputRoom(size, &error);
    if (!room) {
        return false;
    }
    std::memcpy(room, bytes, size);
    return process.canUnpack(size);
}

std::optional<RawFrameInfo> RawDeveloper::identify(const uint8_t* bytes, size_t size)
{
    auto& process = RawDeveloperProcess::forThisThread();
    std::string error;
    uint8_t* room = process.inputRoom(size, &error);
    if (!room) {
        return std::nullopt;
    }
    std::memcpy(room, bytes, size);
    return process.identify(size);
}

uint64_t RawDeveloper::workingSetBytes(uint32_t width, uint32_t height, uint64_t fileBytes, bool halfSize,
                                       bool sixteenBit)
{
    // Widened before multiplying, so large sizes do not overflow 32 bits. For 4000 x 3000 at 16
    // bits that is 12 million pixels: 24 MB of raw samples and 24 bytes a pixel, 288 MB, make 312
    // MB plus the file. Half size at 8 bits gives 24 MB + 3 million x 15 = 69 MB plus the file.
    const uint64_t pixels = uint64_t(width) * height;
    const uint64_t developed = halfSize ? pixels / 4 : pixels;
    // Two bytes a raw sample; a developed pixel: LibRaw's four 16-bit samples, its made picture
    // (three or six bytes), the 16-bit planes when asked for, and the 32-bit picture shown.
    return fileBytes + pixels * 2 + developed * (sixteenBit ? 8 + 6 + 6 + 4 : 8 + 3 + 4);
}

} // namespace pellix
