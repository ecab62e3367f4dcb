// The packets of one stream of an MXF file that lost its footer (and with it its index tables),
// read by the track reader in place of the demuxer's: the file's own essence is indexed when the
// reader opens it (FFMMXFEssenceIndex), so every packet carries its exact stamps and a move
// starts decoding at the GOP that holds the wanted position. Read through the demuxer's own I/O
// context, on the reader's read queue only.
#pragma once

#include "readers/ffmpeg/FFMMXFEssenceIndex.h"
#include "readers/ffmpeg/FFMResources.h"

#include <memory>
#include <optional>
#include <string>

namespace pellix {

class FFMMXFEssenceSource {
public:
    // The source for the stream when the context holds an MXF file without its footer, of a kind
    // numbered exactly here (long-GOP MPEG-2 or intra-coded pictures, PCM sound); null otherwise,
    // with the demuxer left where it was. The stream's duration becomes the index's.
    static std::unique_ptr<FFMMXFEssenceSource> forFileWithoutFooter(AVFormatContext& context,
                                                                     AVStream& stream);
    // Where the context holds an MXF file without its footer: each stream indexed here gets the
    // duration its index finds (pictures up to the last whole one), the file the longest of them.
    // The demuxer is sought back to the start.
    static void stateDurationsOfFileWithoutFooter(AVFormatContext& context);

    // av_read_frame's contract for the stream's next packet (AVERROR_EOF after the last).
    int read(AVPacket& packet);
    // Makes the packet that starts decoding for the time (stream ticks, start included) the next.
    void seek(int64_t targetTicks);
    // Where what can be played ends, in stream ticks from the stream start.
    int64_t endTicks() const { return index_.end(); }
    size_t packetCount() const { return index_.packets().size(); }

private:
    FFMMXFEssenceSource(AVFormatContext& context, AVStream& stream, FFMMXFEssenceIndex index);

    // Whether the context holds an MXF file that lost its footer; the demuxer's place is kept.
    static bool isMXFWithoutFooter(AVFormatContext& context);
    // The index of the stream whose first packet lies at the position; nothing, the reason in why,
    // when its coding is not numbered here or nothing of it can be.
    static std::optional<FFMMXFEssenceIndex> indexOfStream(AVFormatContext& context, const AVStream& stream,
                                                           int64_t position, std::string& why);

    AVFormatContext& context_;
    AVStream& stream_;
    FFMMXFEssenceIndex index_;
    int64_t start_ = 0;
    size_t next_ = 0;
};

} // namespace pellix
