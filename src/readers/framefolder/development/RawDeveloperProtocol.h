// The messages between the player and its raw developer process, over a socket pair of ordered
// packets: a request (with the frame's bytes in a shared block), for a development the questions
// it needs answered (whether to develop at half size, given the frame's width; a block to develop
// into, of a size, which the player lends from the blocks it keeps), then one reply.
#pragma once

#include <cstdint>

namespace pellix::RawDeveloperProtocol {

// The developer's end of the socket pair, as the process is started with it.
inline constexpr int kSocket = 3;

enum class Ask : uint32_t { Develop = 1, CanUnpack = 2, Identify = 3 };
enum class HalfSize : uint32_t { No = 0, Yes = 1, AskWithWidth = 2 };

struct Request {
    Ask ask = Ask::Develop;
    HalfSize halfSize = HalfSize::No;
    uint32_t bitsPerSample = 8;
    uint32_t applyOrientation = 1;
    uint32_t threadsOfItsOwn = 1; // LibRaw may use threads of its own for the frame
    uint32_t reserved = 0;
    uint64_t size = 0;       // the frame's bytes, at the start of the input block
    uint64_t blockBytes = 0; // set when a new input block comes with the request: its size
};

enum class Answer : uint32_t { WidthQuestion = 1, Done = 2, RoomQuestion = 3 };

struct Reply {
    Answer answer = Answer::Done;
    uint32_t ok = 0;
    uint32_t width = 0; // the developed width; for a width question, the full width as shown
    uint32_t height = 0;
    uint32_t rawWidth = 0;
    uint32_t rawHeight = 0;
    uint32_t bitsPerSample = 0;
    uint32_t block = 0;      // the lent block the picture is in
    uint64_t dataOffset = 0; // the picture's first pixel in that block
    uint64_t bytesPerRow = 0;
    uint64_t blockBytes = 0; // that block's size; for a room question, the bytes asked for
    char make[64] = {};
    char model[64] = {};
    char error[160] = {};
};

// The player's answer to a question; a lent block's descriptor comes with it.
struct Response {
    uint32_t halfSize = 0;
    uint32_t block = 0;
    uint64_t blockBytes = 0; // the lent block's size, 0 when none is lent
};

} // namespace pellix::RawDeveloperProtocol
