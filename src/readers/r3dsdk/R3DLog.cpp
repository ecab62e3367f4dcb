/*
 * Formats a printf-style message straight to standard output and flushes it at once, so the line
 * is not left in the buffer if the process then crashes.
 */
#include "readers/r3dsdk/R3DLog.h"

#include "readers/r3dsdk/KeyValueStore.h"

#include <cstdarg>
#include <cstdio>

namespace pellix::R3DSDK {

namespace {
constexpr uint64_t kLogEverything = 255;
}

void LOG(const char* format, ...)
{
    if (gSTORE().GetUint64(0) != kLogEverything) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

} // namespace pellix::R3DSDK
