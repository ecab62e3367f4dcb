/*
 * Sends each line to the current LogCapture or, without one, to stderr, with one mutex keeping
 * lines whole and the capture pointer stable. Captures form a stack through previous_, so they
 * must end in the reverse order of their creation.
 */
#include "base/Log.h"

#include <cstdio>

namespace pellix {

namespace {
std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}
LogCapture* gCapture = nullptr;
} // namespace

void logLine(std::string_view line)
{
    std::lock_guard lock(sinkMutex());
    if (gCapture) {
        gCapture->append(line);
        return;
    }
    // The length is passed along because a string_view need not end in a null character.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

LogCapture::LogCapture()
{
    std::lock_guard lock(sinkMutex());
    previous_ = gCapture;
    gCapture = this;
}

LogCapture::~LogCapture()
{
    // Waits for a logLine still appending to this capture, so none reaches it once the pointer is
    // restored.
    std::lock_guard lock(sinkMutex());
    gCapture = previous_;
}

void LogCapture::append(std::string_view line)
{
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::contains(std::string_view fragment) const
{
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_) {
        if (l.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace pellix
