// The pixel-buffer objects the view's pictures are uploaded through, and read from: a picture's
// bytes are copied once into a buffer object the driver owns (fresh storage each time, so the copy
// never waits for the GPU to finish with the picture before), which the shaders then read as a
// buffer texture; no texture is filled from it, which would copy every picture a second time.
// Two buffers are used in turn. Create, use and destroy with the same context current.
#pragma once

#include <QOpenGLBuffer>
#include <qopengl.h>

#include <array>
#include <cstddef>

class QOpenGLContext;

namespace pellix {

class PictureUploadBuffer {
public:
    explicit PictureUploadBuffer(QOpenGLContext& context);
    ~PictureUploadBuffer();
    PictureUploadBuffer(const PictureUploadBuffer&) = delete;
    PictureUploadBuffer& operator=(const PictureUploadBuffer&) = delete;

    // Copies the bytes into the next buffer and makes it the storage of its buffer texture, whose
    // texels have the sized format (the view uses GL_RGBA8). False, with no texture to draw from, when
    // the context gave no buffer or texture, or the bytes hold more texels than a buffer texture
    // may.
    bool stage(const void* bytes, size_t size, GLenum texelFormat, size_t texelBytes);
    // Binds the buffer texture of the last successful stage() to the active texture unit.
    void bindTexture();
    void releaseTexture();

private:
    using TexBuffer = void (*)(GLenum target, GLenum internalFormat, GLuint buffer);

    bool fill(QOpenGLBuffer& buffer, const void* bytes, size_t size);

    QOpenGLContext& context_;
    TexBuffer texBuffer_ = nullptr;
    size_t mostTexels_ = 0;
    std::array<QOpenGLBuffer, 2> buffers_{QOpenGLBuffer(QOpenGLBuffer::PixelUnpackBuffer),
                                          QOpenGLBuffer(QOpenGLBuffer::PixelUnpackBuffer)};
    std::array<GLuint, 2> textures_{};
    size_t next_ = 0;
    GLuint staged_ = 0; // the texture of the last stage(), 0 for none
};

} // namespace pellix
