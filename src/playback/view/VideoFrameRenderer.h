// Draws video pictures with OpenGL. A picture's packed pixels are uploaded as they are into a
// pixel-buffer object, which the shaders read as a buffer texture, and drawn in one pass into the
// letterboxed part of the target, turned upright, scaled and turned into RGB there (Y'CbCr
// conversion for '2vuy', by the picture's colour tags). Every GL object is owned here: create, use
// and destroy the renderer with the same context current.
#pragma once

#include "base/PixelBuffer.h"
#include "media/pixels/VideoColorMatrix.h"
#include "playback/view/PictureUploadBuffer.h"
#include "playback/view/VideoLetterbox.h"

#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <memory>
#include <string>

class QOpenGLContext;
class QOpenGLExtraFunctions;

namespace pellix {

class VideoFrameRenderer {
public:
    // Compiles the shaders in the current context; nullptr (and a log line) when that fails.
    static std::unique_ptr<VideoFrameRenderer> create(QOpenGLContext& context);
    ~VideoFrameRenderer();
    VideoFrameRenderer(const VideoFrameRenderer&) = delete;
    VideoFrameRenderer& operator=(const VideoFrameRenderer&) = delete;

    // Whether pictures of this FourCC can be drawn: '2vuy', 32-bit ARGB and 'BGRA'.
    static bool canDrawPixelFormat(uint32_t fourcc);

    // Makes the picture the one to draw. False, leaving nothing to draw, for a format that
    // cannot be drawn or planes too small for the picture's size.
    bool setPicture(PixelBuffer& picture);
    void clearPicture();
    bool hasPicture() const { return pictureWidth_ > 0; }
    // The shape the picture is shown in, upright (a clip's stated 1920 x 1080 for pixels stored
    // 1440 x 1080); zero for the picture's own pixel shape.
    void setDisplayShape(uint64_t width, uint64_t height);

    // Clears the target framebuffer (width x height pixels) to black and draws the picture in
    // its letterboxed viewport.
    void draw(GLuint targetFramebuffer, int width, int height);

private:
    explicit VideoFrameRenderer(QOpenGLContext& context);
    bool compile();
    bool upload(PixelBuffer& picture, int textureWidth, int layout);
    // Makes the pixels, rows rowLength four-byte texels apart, the texture drawn from; false (and
    // a log line) when it cannot be made.
    bool fillTexture(const uint8_t* pixels, size_t size, int rowLength);
    static void clearBars(QOpenGLExtraFunctions& gl, const VideoViewport& area, int width, int height);
    // Pictures arrive many times a second: the same complaint is logged once in a row.
    void logOnce(const std::string& line);

    QOpenGLContext& context_;
    QOpenGLVertexArrayObject quad_;
    QOpenGLShaderProgram yCbCrProgram_;
    QOpenGLShaderProgram rgbProgram_;
    PictureUploadBuffer uploads_;
    // The picture's texture: pixels wide and high, and texels from one row to the next.
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    int rowTexels_ = 0;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    int quarterTurns_ = 0; // clockwise, to show the picture upright
    uint64_t displayWidth_ = 0;
    uint64_t displayHeight_ = 0;
    int pictureLayout_ = 0;
    VideoColorMatrix pictureMatrix_{};
    std::string lastLogLine_;
};

} // namespace pellix
