// The pixel-buffer objects the view's pictures are uploaded through: a picture's bytes go into a
// buffer object the driver owns (fresh storage each time, so the copy never waits for the GPU to
// finish with the picture before), and the texture is filled from there. Two buffers are used in
// turn. Create, use and destroy with the same context current.
#pragma once

#include <QOpenGLBuffer>

#include <array>
#include <cstddef>

namespace pellix {

class PictureUploadBuffer {
public:
    PictureUploadBuffer() = default;
    ~PictureUploadBuffer();
    PictureUploadBuffer(const PictureUploadBuffer&) = delete;
    PictureUploadBuffer& operator=(const PictureUploadBuffer&) = delete;

    // Binds the next buffer as the pixel-unpack buffer with the bytes copied into it: the
    // texture calls made until release() read from offset 0 of it. False, with nothing bound,
    // when the context gave no buffer.
    bool stage(const void* bytes, size_t size);
    // Unbinds the buffer stage() bound.
    void release();

private:
    std::array<QOpenGLBuffer, 2> buffers_{QOpenGLBuffer(QOpenGLBuffer::PixelUnpackBuffer),
                                          QOpenGLBuffer(QOpenGLBuffer::PixelUnpackBuffer)};
    size_t next_ = 0;
    QOpenGLBuffer* bound_ = nullptr;
};

} // namespace pellix
