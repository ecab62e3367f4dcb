/*
 * Runs the request loop of the process that does the LibRaw work. A request may bring a sealed
 * memory block with the frame's bytes, which stays mapped for later requests that bring none.
 * During a development the roles turn round: the worker sends questions (half size for this width,
 * room for this many bytes) over the same socket and waits for each response before it goes on to
 * the final reply. The loop ends with 0 when no further request arrives, and with 1 when a block
 * cannot be taken or an exchange breaks off midway.
 */
#include "readers/framefolder/development/RawDeveloperWorker.h"

#include "readers/framefolder/development/RawDevelopment.h"
#include "readers/framefolder/development/RawDeveloperProtocol.h"
#include "readers/framefolder/development/RawDeveloperSocket.h"
#include "readers/framefolder/development/RawSharedMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace pellix {

namespace {

using namespace RawDeveloperProtocol;

void copyText(char* into, size_t room, const std::string& text)
{
    // Cuts the text to leave space for the closing zero: a room of 8 keeps at most 7 characters.
    // The room must be at least 1, since 0 - 1 would wrap round.
    const size_t length = std::min(text.size(), room - 1);
    std::memcpy(into, text.data(), length);
    into[length] = 0;
}

// The block the player lent for the developed picture, as this process has it mapped.
struct PictureBlock {
    uint32_t index = 0;
    size_t bytes = 0;
    const uint8_t* start = nullptr;
};

} // namespace

int RawDeveloperWorker::serve()
{
    while (true) {
        Request request;
        int fd = -1;
        if (RawDeveloperSocket::receive(socket_, &request, sizeof request, &fd, std::nullopt) !=
            RawDeveloperSocket::Received::Packet) {
            return 0;
        }
        // A blockBytes of 0 means the request works on the block taken earlier.
        if (request.blockBytes != 0 && !takeInputBlock(fd, size_t(request.blockBytes))) {
            return 1;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        // Set for each request on the thread that then runs LibRaw, because the setting belongs to
        // the calling thread.
        RawDevelopment::useThreadsOfItsOwn(request.threadsOfItsOwn != 0);
        const bool served = request.ask == Ask::Develop ? develop(&request) : answer(&request);
        if (!served) {
            return 1;
        }
    }
}

bool RawDeveloperWorker::takeInputBlock(int fd, size_t bytes)
{
    // Replaces the previous block. The seals and size are checked before mapping, and inputBytes_
    // is set together with the pointer, so it is 0 whenever nothing is mapped.
    input_ =
            RawSharedMemory::holdsSealed(fd, bytes) ? RawSharedMemory::map(fd, bytes, false, false) : nullptr;
    inputBytes_ = input_ ? bytes : 0;
    return input_ != nullptr;
}

bool RawDeveloperWorker::develop(const void* asked)
{
    const auto& request = *static_cast<const Request*>(asked);
    if (fault_ == Fault::Abort) {
        std::abort();
    }
    while (fault_ == Fault::Hang) {
        ::pause();
    }
    Reply reply;
    // A refused frame is still an answered request: the send's result is returned, so the worker
    // goes on serving.
    if (request.size > inputBytes_) {
        copyText(reply.error, sizeof reply.error, "the frame is larger than its block");
        return RawDeveloperSocket::send(socket_, &reply, sizeof reply);
    }
    RawDevelopOptions options;
    options.halfSize = request.halfSize == HalfSize::Yes;
    options.bitsPerSample = int(request.bitsPerSample);
    options.applyOrientation = request.applyOrientation != 0;
    bool exchangeFailed = false;
    // One question to the player, its response (and a lent block's descriptor) back.
    const auto askPlayer = [&](const Reply& question, Response& response, int* fd) {
        // The flag sticks: after one failed exchange later questions fail without touching the
        // socket, and the development ends with no reply. Without it, a lost player would look
        // like an ordinary failure to develop.
        exchangeFailed = exchangeFailed || !RawDeveloperSocket::send(socket_, &question, sizeof question) ||
                         RawDeveloperSocket::receive(socket_, &response, sizeof response, fd, std::nullopt) !=
                                 RawDeveloperSocket::Received::Packet;
        return !exchangeFailed;
    };
    if (request.halfSize == HalfSize::AskWithWidth) {
        // A failed exchange gives false here, so LibRaw still develops at full size; the later
        // request for room then fails at once.
        options.halfSizeForWidth = [&](uint32_t width) {
            Reply question;
            question.answer = Answer::WidthQuestion;
            question.width = width;
            Response response;
            return askPlayer(question, response, nullptr) && response.halfSize != 0;
        };
    }
    PictureBlock block;
    const auto room = [&](size_t bytes) -> std::shared_ptr<uint8_t> {
        Reply question;
        question.answer = Answer::RoomQuestion;
        question.blockBytes = bytes;
        Response response;
        int fd = -1;
        if (!askPlayer(question, response, &fd)) {
            return nullptr;
        }
        // The player may lend more than was asked: for 1000 bytes a block of 4096 will do, and
        // 1000 of it are mapped.
        const bool usable =
                fd >= 0 && response.blockBytes >= bytes && RawSharedMemory::holdsSealed(fd, bytes);
        auto mapped = usable ? RawSharedMemory::map(fd, bytes, true, true) : nullptr;
        if (fd >= 0) {
            ::close(fd);
        }
        block.index = response.block;
        block.bytes = size_t(response.blockBytes);
        // Null when the mapping failed, which the test on the finished picture relies on.
        block.start = mapped.get();
        return mapped;
    };
    std::string error;
    const auto picture = RawDevelopment::develop(input_.get(), size_t(request.size), options, room, &error);
    if (exchangeFailed) {
        return false;
    }
    // Only an offset into the block goes back to the player, so the picture's storage must be the
    // lent mapping itself.
    const bool inBlock = picture && block.start && picture->storage.get() == block.start;
    if (inBlock) {
        reply.ok = 1;
        reply.width = picture->width;
        reply.height = picture->height;
        reply.bitsPerSample = uint32_t(picture->bitsPerSample);
        reply.block = block.index;
        // Not 0 when an upright crop begins inside the block, since such a crop is not moved to
        // the front.
        reply.dataOffset = uint64_t(picture->data - block.start);
        reply.bytesPerRow = picture->bytesPerRow;
        reply.blockBytes = block.bytes;
    } else {
        copyText(reply.error, sizeof reply.error,
                 picture ? "the developed picture is not in its block" : error);
    }
    return RawDeveloperSocket::send(socket_, &reply, sizeof reply);
}

bool RawDeveloperWorker::answer(const void* asked)
{
    const auto& request = *static_cast<const Request*>(asked);
    Reply reply;
    // A size beyond the block is cut to the block here, where a development refuses it.
    const size_t size = std::min<size_t>(size_t(request.size), inputBytes_);
    if (request.ask == Ask::CanUnpack) {
        reply.ok = RawDevelopment::canUnpack(input_.get(), size) ? 1 : 0;
    } else if (const auto info = RawDevelopment::identify(input_.get(), size)) {
        reply.ok = 1;
        reply.width = info->width;
        reply.height = info->height;
        reply.rawWidth = info->rawWidth;
        reply.rawHeight = info->rawHeight;
        copyText(reply.make, sizeof reply.make, info->make);
        copyText(reply.model, sizeof reply.model, info->model);
    }
    return RawDeveloperSocket::send(socket_, &reply, sizeof reply);
}

} // namespace pellix
