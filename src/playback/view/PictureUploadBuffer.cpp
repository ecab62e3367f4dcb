#include "playback/view/PictureUploadBuffer.h"

#include <climits>

namespace pellix {

PictureUploadBuffer::~PictureUploadBuffer()
{
    release();
    for (QOpenGLBuffer& buffer : buffers_) {
        buffer.destroy();
    }
}

bool PictureUploadBuffer::stage(const void* bytes, size_t size)
{
    release();
    if (!bytes || size == 0 || size > size_t(INT_MAX)) {
        return false;
    }
    QOpenGLBuffer& buffer = buffers_[next_];
    next_ = (next_ + 1) % buffers_.size();
    if (!buffer.isCreated()) {
        buffer.setUsagePattern(QOpenGLBuffer::StreamDraw);
        if (!buffer.create()) {
            return false;
        }
    }
    if (!buffer.bind()) {
        return false;
    }
    // New storage for every picture: the driver need not wait for the upload of the last one.
    buffer.allocate(bytes, int(size));
    bound_ = &buffer;
    return true;
}

void PictureUploadBuffer::release()
{
    if (bound_) {
        bound_->release();
        bound_ = nullptr;
    }
}

} // namespace pellix
