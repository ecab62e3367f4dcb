/*
 * Opens a demuxer on a path and, for a held file, passes it from one object to the next through
 * HeldFiles. The constructor first tries to take a demuxer left there, then opens one on the
 * descriptor through a custom AVIOContext; a path that is not held is opened by FFMOpenFile. The
 * destructor leaves the demuxer behind only if it has its own byte source and contextForReading
 * was not called. Opened also carries whether stream information was found, so a pass that
 * succeeded is not repeated.
 */
#include "readers/ffmpeg/FFMLentDemuxer.h"

#include "base/ErrorStatus.h"
#include "base/HeldFiles.h"
#include "base/RegularFile.h"
#include "readers/ffmpeg/FFMBase.h"
#include "util/fs/FileDescriptor.h"

#include <cerrno>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/mem.h>
}

namespace pellix {

namespace {

// The destructor leaves an Opened under this key and the constructor casts what it takes back to
// Opened, so nothing else may be stored under it.
constexpr std::string_view kHeldDemuxer = "demuxer";
constexpr int kBufferBytes = 64 * 1024;

// The bytes of a descriptor as FFmpeg reads them: pread at a position of its own, since the
// descriptor is a copy whose shared position other looks move.
struct DescriptorSource {
    explicit DescriptorSource(int descriptor) : fd(descriptor) {}

    FileDescriptor fd;
    int64_t position = 0;
    // Taken once by fstat at opening; it answers AVSEEK_SIZE and anchors SEEK_END.
    int64_t size = 0;

    static int read(void* opaque, uint8_t* buffer, int bytes)
    {
        auto* source = static_cast<DescriptorSource*>(opaque);
        ssize_t got = -1;
        do {
            got = ::pread(source->fd.get(), buffer, size_t(bytes), off_t(source->position));
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return AVERROR(errno);
        // The 0 that pread gives at the end must become AVERROR_EOF, as FFmpeg's read callbacks
        // are not to return 0.
        if (got == 0)
            return AVERROR_EOF;
        source->position += got;
        return int(got);
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* source = static_cast<DescriptorSource*>(opaque);
        if (whence & AVSEEK_SIZE)
            return source->size;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += source->position;
            break;
        case SEEK_END:
            offset += source->size;
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (offset < 0)
            return AVERROR(EINVAL);
        source->position = offset;
        return offset;
    }
};

struct AVIOContextFreer {
    void operator()(AVIOContext* io) const
    {
        // FFmpeg may have swapped the buffer given at creation for another, and avio_context_free
        // does not free it, so the current one is released first.
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

} // namespace

// The demuxer and, for one opened on a descriptor, its byte source; closed in that order.
struct FFMLentDemuxer::Opened {
    std::unique_ptr<DescriptorSource> source;
    std::unique_ptr<AVIOContext, AVIOContextFreer> io;
    FFMFormatContextPtr context;
    bool streamInfo = false;

    // The demuxer goes first because it may still use io while closing, and io holds a plain
    // pointer to source.
    ~Opened() { context.reset(); }
};

namespace {

std::shared_ptr<FFMLentDemuxer::Opened> openOnHeldDescriptor(const std::filesystem::path& path,
                                                             std::string& why)
{
    ErrorStatus status;
    // On the heap, because the AVIOContext keeps this address as its opaque pointer; moving the
    // unique_ptr into opened later leaves the address unchanged.
    auto source = std::make_unique<DescriptorSource>(RegularFile::openForReading(path, &status));
    struct stat info {};
    if (source->fd.get() < 0 || ::fstat(source->fd.get(), &info) != 0) {
        why = status ? "the file cannot be read" : status.details();
        return nullptr;
    }
    source->size = info.st_size;
    auto opened = std::make_shared<FFMLentDemuxer::Opened>();
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    opened->io.reset(buffer ? avio_alloc_context(buffer, kBufferBytes, 0, source.get(),
                                                 DescriptorSource::read, nullptr, DescriptorSource::seek)
                            : nullptr);
    if (!opened->io) {
        av_free(buffer);
        why = "out of memory";
        return nullptr;
    }
    opened->source = std::move(source);
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        why = "out of memory";
        return nullptr;
    }
    // A pb set before the open counts as the caller's, so closing the demuxer leaves io for Opened
    // to free.
    raw->pb = opened->io.get();
    // Named as a file, so the demuxer is guessed from the name as for any open of it.
    const int result = avformat_open_input(&raw, ("file:" + path.string()).c_str(), nullptr, nullptr);
    if (result < 0) {
        why = FFMErrorString(result); // FFmpeg frees the context of a failed open
        return nullptr;
    }
    opened->context.reset(raw);
    return opened;
}

} // namespace

FFMLentDemuxer::FFMLentDemuxer(const std::filesystem::path& path, bool findStreamInfo, std::string* reason)
    : path_(path)
{
    std::string unused;
    std::string& why = reason ? *reason : unused;
    FFMBase::initialize();
    const bool held = HeldFiles::isHeld(path);
    opened_ = held ? std::static_pointer_cast<Opened>(HeldFiles::take(path, kHeldDemuxer)) : nullptr;
    if (!opened_) {
        if (held) {
            opened_ = openOnHeldDescriptor(path, why);
        } else {
            // source stays null here, which keeps the destructor from lending this demuxer on.
            opened_ = std::make_shared<Opened>();
            opened_->context = FFMOpenFile(path, why);
        }
        if (!opened_ || !opened_->context) {
            opened_.reset();
            return;
        }
    }
    // Containers without a header (program streams) reveal their streams only in packets.
    const bool streamsInPacketsOnly = (opened_->context->ctx_flags & AVFMTCTX_NOHEADER) != 0;
    if (findStreamInfo || streamsInPacketsOnly) {
        if (const int found = findStreamInformation(); found < 0) {
            why = FFMErrorString(found);
            // A null opened_ is what makes ok() false, and it also keeps the failed demuxer from
            // being left for the next look.
            opened_.reset();
        }
    }
}

int FFMLentDemuxer::findStreamInformation()
{
    if (!opened_ || opened_->streamInfo)
        return 0;
    const int found = FFMFindStreamInfo(opened_->context.get());
    // Set only on success, so a call after a failure runs the pass again.
    if (found >= 0)
        opened_->streamInfo = true;
    return found;
}

FFMLentDemuxer::FFMLentDemuxer(FFMFormatContextPtr context) : opened_(std::make_shared<Opened>())
{
    opened_->context = std::move(context);
    if (!opened_->context)
        opened_.reset();
}

FFMLentDemuxer::~FFMLentDemuxer()
{
    if (opened_ && opened_->source && !movedOn_)
        HeldFiles::leave(path_, kHeldDemuxer, std::move(opened_));
}

AVFormatContext* FFMLentDemuxer::contextForReading()
{
    // Set before the caller touches the context and not cleared again, since packets read or
    // streams switched off would show to the next look.
    movedOn_ = true;
    return context();
}

AVFormatContext* FFMLentDemuxer::context() const
{
    return opened_ ? opened_->context.get() : nullptr;
}

} // namespace pellix
