// A demuxer over a file for a look that reads only its header and stream facts (the format
// probes, the clip's asset). For a held file (see HeldFiles) one demuxer, opened on the held
// descriptor, is lent to one look after another; a look that reads packets closes it, so every
// look sees it as a fresh open would. Otherwise it is a plain open of the file.
#pragma once

#include "readers/ffmpeg/FFMResources.h"

#include <filesystem>
#include <memory>
#include <string>

namespace pellix {

class FFMLentDemuxer {
public:
    // With findStreamInfo, or for a container whose streams only its packets reveal, the
    // stream-information pass has run on it. Not ok() on failure, with the reason in *why.
    FFMLentDemuxer(const std::filesystem::path& path, bool findStreamInfo, std::string* why = nullptr);
    // Over a context opened elsewhere: closed when this goes.
    explicit FFMLentDemuxer(FFMFormatContextPtr context);
    ~FFMLentDemuxer();
    FFMLentDemuxer(const FFMLentDemuxer&) = delete;
    FFMLentDemuxer& operator=(const FFMLentDemuxer&) = delete;

    bool ok() const { return context() != nullptr; }
    AVFormatContext* context() const;
    // The stream-information pass, unless it has run on this demuxer: FFmpeg's result.
    int findStreamInformation();
    // The context for a look that reads packets or changes which streams are read: the
    // demuxer is closed when this look ends instead of being lent on.
    AVFormatContext* contextForReading();

    struct Opened;

private:
    std::filesystem::path path_;
    std::shared_ptr<Opened> opened_;
    bool movedOn_ = false;
};

} // namespace pellix
