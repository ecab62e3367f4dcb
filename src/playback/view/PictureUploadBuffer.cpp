/*
 * Copies a picture's bytes into one of two buffer objects and attaches it to that slot's buffer
 * texture for shaders to fetch from. A successful stage() records the texture, which bindTexture()
 * and releaseTexture() then put around the draw. After a failed stage() the recorded texture is 0,
 * so binding attaches none.
 */
#include "playback/view/PictureUploadBuffer.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <algorithm>
#include <climits>

namespace pellix {

PictureUploadBuffer::PictureUploadBuffer(QOpenGLContext& context)
    : context_(context), texBuffer_(reinterpret_cast<TexBuffer>(context.getProcAddress("glTexBuffer")))
{
    // Stays 0 if the query writes nothing; stage() then refuses every picture of one texel or
    // more.
    GLint texels = 0;
    context.extraFunctions()->glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
    mostTexels_ = size_t(std::max(texels, 0));
}

PictureUploadBuffer::~PictureUploadBuffer()
{
    QOpenGLExtraFunctions& gl = *context_.extraFunctions();
    for (GLuint& texture : textures_) {
        if (texture != 0) {
            gl.glDeleteTextures(1, &texture);
            texture = 0;
        }
    }
    for (QOpenGLBuffer& buffer : buffers_) {
        buffer.destroy();
    }
}

bool PictureUploadBuffer::stage(const void* bytes, size_t size, GLenum texelFormat, size_t texelBytes)
{
    staged_ = 0;
    // The INT_MAX bound protects the cast to int in fill(), since QOpenGLBuffer takes its size as
    // an int.
    if (!texBuffer_ || !bytes || size == 0 || size > size_t(INT_MAX) || texelBytes == 0 ||
        size / texelBytes > mostTexels_) {
        return false;
    }
    QOpenGLExtraFunctions& gl = *context_.extraFunctions();
    const size_t index = next_;
    // Moves on even when the fill below fails, so the next picture tries the other slot.
    next_ = (next_ + 1) % buffers_.size();
    if (!fill(buffers_[index], bytes, size)) {
        return false;
    }
    GLuint& texture = textures_[index];
    if (texture == 0) {
        gl.glGenTextures(1, &texture);
        if (texture == 0) {
            return false;
        }
    }
    gl.glBindTexture(GL_TEXTURE_BUFFER, texture);
    // Sets the format together with the storage, so each picture may bring its own texel format.
    texBuffer_(GL_TEXTURE_BUFFER, texelFormat, buffers_[index].bufferId());
    gl.glBindTexture(GL_TEXTURE_BUFFER, 0);
    staged_ = texture;
    return true;
}

bool PictureUploadBuffer::fill(QOpenGLBuffer& buffer, const void* bytes, size_t size)
{
    if (!buffer.isCreated()) {
        buffer.setUsagePattern(QOpenGLBuffer::StreamDraw);
        if (!buffer.create()) {
            return false;
        }
    }
    if (!buffer.bind()) {
        return false;
    }
    // New storage for every picture: the driver need not wait for the draw of the last one.
    buffer.allocate(bytes, int(size));
    buffer.release();
    return true;
}

void PictureUploadBuffer::bindTexture()
{
    context_.extraFunctions()->glBindTexture(GL_TEXTURE_BUFFER, staged_);
}

void PictureUploadBuffer::releaseTexture()
{
    context_.extraFunctions()->glBindTexture(GL_TEXTURE_BUFFER, 0);
}

} // namespace pellix
