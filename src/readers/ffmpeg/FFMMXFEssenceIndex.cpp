/*
 * Turns scanned essence elements into a table of packets and finds the packet to start from for a
 * position. Three builders fill the same object: the MPEG-2 one reads each picture's header and
 * can fail, while the intra and PCM ones work from the elements' sizes alone. For pictures,
 * packets_ is in element order, packetOfPosition_ maps a frame number to its packet and
 * gopStartOf_ maps a packet to its GOP's first; sound leaves both maps empty and startForPosition
 * searches the stamps instead.
 */
#include "readers/ffmpeg/FFMMXFEssenceIndex.h"

#include "readers/ffmpeg/FFMCodedPictureStart.h"

#include <fmt/format.h>

#include <algorithm>

namespace pellix {

namespace {

// Enough for a sequence header with both quantiser matrices, its extensions, a GOP header, user
// data and the picture header.
constexpr int64_t kPictureHeaderBytes = 4096;
// Temporal references count in ten bits.
constexpr int64_t kTemporalReferences = 1024;
constexpr int kIntraCoded = 1;

// Repeats short reads until size bytes are in or the reader gives 0 or less; a failure shows only
// as a short count.
int64_t readUpTo(const FFMReadAt& read, int64_t offset, uint8_t* to, int64_t size)
{
    int64_t done = 0;
    while (done < size) {
        const int64_t got = read(offset + done, to + done, size - done);
        if (got <= 0) {
            break;
        }
        done += got;
    }
    return done;
}

// Whether the pictures of the GOP [first, end) carry the numbers [first, end) once each; a GOP
// the end of the file cuts holds a part of its numbers, each once.
bool gopNumbersFit(const std::vector<FFMMXFEssenceIndex::Packet>& packets, size_t first, size_t end, bool cut)
{
    const auto gop = int64_t(first);
    // A whole GOP of n pictures has n slots, so no repeats and none out of range means no gaps
    // either. A cut one may lack numbers: 2, 0, 1, 5 passes although 3 and 4 are absent.
    const int64_t span = cut ? kTemporalReferences : int64_t(end - first);
    std::vector<bool> seen(size_t(span), false);
    for (size_t i = first; i < end; ++i) {
        const int64_t at = packets[i].pts - gop;
        if (at < 0 || at >= span || seen[size_t(at)]) {
            return false;
        }
        seen[size_t(at)] = true;
    }
    return true;
}

} // namespace

std::optional<FFMMXFEssenceIndex>
FFMMXFEssenceIndex::ofMPEG2Pictures(const std::vector<FFMMXFElement>& elements, const FFMReadAt& read,
                                    std::string& why)
{
    std::vector<FFMMPEG2PictureStart> starts;
    std::vector<uint8_t> bytes(static_cast<size_t>(kPictureHeaderBytes));
    for (const FFMMXFElement& element : elements) {
        if (!element.whole) {
            break;
        }
        const int64_t got = readUpTo(read, element.valueOffset, bytes.data(),
                                     std::min(element.size, kPictureHeaderBytes));
        const auto start = FFMCodedPictureStart::mpeg2(bytes.data(), size_t(got));
        if (!start) {
            why = fmt::format("its picture element {} at byte {} holds no picture header", starts.size(),
                              element.valueOffset);
            return std::nullopt;
        }
        starts.push_back(*start);
    }
    const bool gopHeaders =
            std::any_of(starts.begin(), starts.end(), [](const auto& start) { return start.gopHeader; });
    FFMMXFEssenceIndex index;
    index.pictures_ = true;
    size_t gop = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        const FFMMPEG2PictureStart& start = starts[i];
        // A stream with no GOP header at all is split at its intra pictures; once any header
        // exists, an intra picture without one stays inside its GOP.
        const bool begins = i == 0 || start.gopHeader || (!gopHeaders && start.codingType == kIntraCoded);
        if (begins && i > 0) {
            if (!gopNumbersFit(index.packets_, gop, i, false)) {
                why = fmt::format("the temporal references of its GOP at picture {} do not fit", gop);
                return std::nullopt;
            }
            gop = i;
        }
        Packet packet;
        packet.offset = elements[i].valueOffset;
        packet.size = elements[i].size;
        // With a GOP starting at picture 12, temporal references 2, 0, 1 give pts 14, 12, 13
        // beside dts 12, 13, 14.
        packet.pts = int64_t(gop) + start.temporalReference;
        packet.dts = int64_t(i);
        packet.key = begins;
        // Without a header that says closed the GOP counts as open, so startForPosition may go
        // back one GOP.
        packet.openGOP = begins && !(start.gopHeader && start.closedGOP);
        index.packets_.push_back(packet);
        index.gopStartOf_.push_back(gop);
    }
    if (!gopNumbersFit(index.packets_, gop, starts.size(), true)) {
        why = fmt::format("the temporal references of its last GOP at picture {} do not fit", gop);
        return std::nullopt;
    }
    // The last GOP's numbers may run up to 1023 past its start, so the table is longer than the
    // picture count.
    std::vector<size_t> packetOf(starts.size() + size_t(kTemporalReferences), SIZE_MAX);
    for (size_t i = 0; i < index.packets_.size(); ++i) {
        packetOf[size_t(index.packets_[i].pts)] = i;
    }
    // Stops at the first gap: pts 12, 13, 14 and 17 in the last GOP give end_ 15, and the packet
    // of 17 stays in packets_ without a position.
    while (index.end_ < int64_t(packetOf.size()) && packetOf[size_t(index.end_)] != SIZE_MAX) {
        index.packetOfPosition_.push_back(packetOf[size_t(index.end_++)]);
    }
    return index;
}

FFMMXFEssenceIndex FFMMXFEssenceIndex::ofIntraPictures(const std::vector<FFMMXFElement>& elements,
                                                       int64_t pictureBytes)
{
    FFMMXFEssenceIndex index;
    index.pictures_ = true;
    for (const FFMMXFElement& element : elements) {
        // An element 2.5 times pictureBytes long gives 2 pictures; with pictureBytes 0, a cut or
        // empty element gives none.
        const int64_t pictures =
                pictureBytes > 0 ? element.size / pictureBytes : (element.whole && element.size > 0 ? 1 : 0);
        for (int64_t k = 0; k < pictures; ++k) {
            Packet packet;
            packet.offset = element.valueOffset + k * pictureBytes;
            packet.size = pictureBytes > 0 ? pictureBytes : element.size;
            packet.pts = packet.dts = index.end_;
            index.packetOfPosition_.push_back(index.packets_.size());
            index.gopStartOf_.push_back(index.packets_.size());
            index.packets_.push_back(packet);
            ++index.end_;
        }
    }
    return index;
}

FFMMXFEssenceIndex FFMMXFEssenceIndex::ofPCM(const std::vector<FFMMXFElement>& elements,
                                             int64_t bytesPerSample, int64_t samplesPerPacket)
{
    FFMMXFEssenceIndex index;
    // Guards the division and the loop step below; the index stays empty with end_ 0.
    if (bytesPerSample <= 0 || samplesPerPacket <= 0) {
        return index;
    }
    for (const FFMMXFElement& element : elements) {
        const int64_t samples = element.size / bytesPerSample;
        for (int64_t done = 0; done < samples; done += samplesPerPacket) {
            Packet packet;
            packet.offset = element.valueOffset + done * bytesPerSample;
            // An element of 1920 samples at 1024 a packet gives packets of 1024 and 896, so no
            // packet crosses into the next element.
            packet.duration = std::min(samplesPerPacket, samples - done);
            packet.size = packet.duration * bytesPerSample;
            packet.pts = packet.dts = index.end_;
            index.packets_.push_back(packet);
            index.end_ += packet.duration;
        }
    }
    return index;
}

size_t FFMMXFEssenceIndex::startForPosition(int64_t position) const
{
    if (packets_.empty()) {
        return 0;
    }
    position = std::max<int64_t>(position, 0);
    if (!pictures_) {
        // Finds the last packet stamped at or before the position: with pts 0, 1024 and 1920,
        // position 1500 gives packet 1.
        const auto after = std::upper_bound(packets_.begin(), packets_.end(), position,
                                            [](int64_t at, const Packet& packet) { return at < packet.pts; });
        return after == packets_.begin() ? 0 : size_t(after - packets_.begin() - 1);
    }
    if (packetOfPosition_.empty()) {
        return 0;
    }
    position = std::min<int64_t>(position, int64_t(packetOfPosition_.size()) - 1);
    size_t start = gopStartOf_[packetOfPosition_[size_t(position)]];
    // An open GOP at packet 12 whose key picture has pts 14 sends positions 12 and 13 back to the
    // GOP before; the first GOP has none to go back to.
    if (packets_[start].openGOP && position < packets_[start].pts && start > 0) {
        start = gopStartOf_[start - 1];
    }
    return start;
}

} // namespace pellix
