#include "media/io/AVMFrameByteBudget.h"

#include "base/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace pellix {

uint64_t AVMClipFrameByteBudget()
{
    const char* text = std::getenv(kAVMClipFrameByteBudgetVariable);
    if (!text || !*text) {
        return kAVMDefaultClipFrameByteBudget;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long bytes = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || bytes == 0 || *text == '-') {
        logf("{}=\"{}\" is not a byte count: using {} bytes", kAVMClipFrameByteBudgetVariable, text,
             kAVMDefaultClipFrameByteBudget);
        return kAVMDefaultClipFrameByteBudget;
    }
    return uint64_t(bytes);
}

uint64_t AVMFrameByteBudgetForPictures(uint64_t share, uint64_t pictureBytes, uint64_t frames,
                                       uint64_t realSeconds)
{
    if (pictureBytes == 0 || frames == 0 || realSeconds == 0 || realSeconds > UINT64_MAX / 2) {
        return share;
    }
    // Half a second in whole pictures, rounded up.
    const uint64_t pictures = frames / (realSeconds * 2) + (frames % (realSeconds * 2) != 0 ? 1 : 0);
    if (pictures > share / pictureBytes) {
        return share;
    }
    return std::min(share, std::max(pictures * pictureBytes, kAVMSmallestPictureBoundBytes));
}

uint64_t AVMAheadPartOfFrameByteBudget(uint64_t share)
{
    return share / 4 * 3;
}

uint64_t AVMRecentlyShownPartOfFrameByteBudget(uint64_t share)
{
    return share - AVMAheadPartOfFrameByteBudget(share);
}

} // namespace pellix
