#include "playback/view/VideoFrameRenderer.h"

#include "base/Log.h"
#include "media/pixels/AVMPixelFormat.h"
#include "media/pixels/PictureTurn.h"
#include "playback/view/VideoLetterbox.h"

#include <QMatrix4x4>
#include <QVector2D>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace pellix {

namespace {

// How the picture's texels are laid out in its texture.
enum PackedLayout : int {
    kLayout2vuy = 0, // U Y0 V Y1: one four-byte texel per pixel pair
    kLayoutARGB = 1,
    kLayoutBGRA = 2,
};

// A quad over the viewport made from the vertex index. The texture coordinate of each corner is
// the corner of the picture shown there once it is turned clockwise by quarterTurns (the picture's
// first row at the top); the turn costs four vertices, not a branch per pixel.
const char* const kQuadVertexShader = R"(
uniform int quarterTurns;
out vec2 texCoord;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    vec2 shown = vec2(corner.x, 1.0 - corner.y);
    if (quarterTurns == 1) {
        shown = vec2(shown.y, 1.0 - shown.x);
    } else if (quarterTurns == 2) {
        shown = vec2(1.0 - shown.x, 1.0 - shown.y);
    } else if (quarterTurns == 3) {
        shown = vec2(1.0 - shown.y, shown.x);
    }
    texCoord = shown;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The picture's texels read from its buffer texture (rowTexels apart from one row to the next;
// the picture is pixels wide and high), filtered as a texture unit filters: bilinear between
// texel centres, clamped to the edge.
const char* const kPictureTexels = R"(
uniform samplerBuffer picture;
uniform int rowTexels;
uniform ivec2 pixels;
vec4 texelAt(int x, int y) {
    return texelFetch(picture, y * rowTexels + x);
}
vec4 filtered(vec2 position) {
    vec2 at = position - 0.5;
    vec2 base = floor(at);
    vec2 weight = at - base;
    ivec2 first = clamp(ivec2(base), ivec2(0), pixels - 1);
    ivec2 second = clamp(ivec2(base) + 1, ivec2(0), pixels - 1);
    vec4 top = mix(texelAt(first.x, first.y), texelAt(second.x, first.y), weight.x);
    vec4 bottom = mix(texelAt(first.x, second.y), texelAt(second.x, second.y), weight.x);
    return mix(top, bottom, weight.y);
}
)";

// '2vuy' drawn in one pass at the size it is shown at, a pixel pair (Cb Y0 Cr Y1) to a texel:
// luma filtered as above from the four pairs around the position, the chroma of the pixel the
// position falls in read from the same four as it stands, converted by the picture's matrix. At
// the picture's own size every target pixel is exactly its picture pixel.
const char* const kYCbCrFragmentShader = R"(
uniform mat4 yCbCrToRgb;
uniform vec2 pictureSize;
in vec2 texCoord;
out vec4 fragColor;
float lumaOf(vec4 pair, int column) {
    return (column & 1) == 1 ? pair.a : pair.g;
}
void main() {
    vec2 position = texCoord * pictureSize;
    vec2 at = position - 0.5;
    vec2 base = floor(at);
    vec2 weight = at - base;
    ivec2 first = clamp(ivec2(base), ivec2(0), pixels - 1);
    ivec2 second = clamp(ivec2(base) + 1, ivec2(0), pixels - 1);
    vec4 topFirst = texelAt(first.x >> 1, first.y);
    vec4 topSecond = texelAt(second.x >> 1, first.y);
    vec4 bottomFirst = texelAt(first.x >> 1, second.y);
    vec4 bottomSecond = texelAt(second.x >> 1, second.y);
    float top = mix(lumaOf(topFirst, first.x), lumaOf(topSecond, second.x), weight.x);
    float bottom = mix(lumaOf(bottomFirst, first.x), lumaOf(bottomSecond, second.x), weight.x);
    float luma = mix(top, bottom, weight.y);
    // The pixel the position falls in is one of the four filtered.
    ivec2 pixel = min(ivec2(position), ivec2(pictureSize) - 1);
    vec4 row = pixel.y == first.y ? (pixel.x == first.x ? topFirst : topSecond)
                                  : (pixel.x == first.x ? bottomFirst : bottomSecond);
    fragColor = vec4(clamp((yCbCrToRgb * vec4(luma, row.r, row.b, 1.0)).rgb, 0.0, 1.0), 1.0);
}
)";

// RGB pictures: filtered, then red, green and blue taken from where the byte order puts them
// (bytes A R G B, or B G R A when bgra is 1).
const char* const kRgbFragmentShader = R"(
uniform vec2 pictureSize;
uniform float bgra;
in vec2 texCoord;
out vec4 fragColor;
void main() {
    vec4 bytes = filtered(texCoord * pictureSize);
    fragColor = vec4(mix(bytes.gba, bytes.bgr, bgra), 1.0);
}
)";

std::optional<PackedLayout> layoutFor(uint32_t fourcc)
{
    switch (fourcc) {
    case kAVMFourCC_2vuy:
        return kLayout2vuy;
    case kAVMFourCC_32ARGB:
        return kLayoutARGB;
    case kAVMFourCC_BGRA:
        return kLayoutBGRA;
    default:
        return std::nullopt;
    }
}

// Buffer textures are core from desktop OpenGL 3.1 and OpenGL ES 3.2 on.
const char* const kDesktopHeader = "#version 330 core\n";
const char* const kEsHeader = "#version 320 es\n"
                              "precision highp float;\n"
                              "precision highp int;\n"
                              "precision highp samplerBuffer;\n";

QByteArray shaderSource(const QOpenGLContext& context, const char* body, const char* prelude = "")
{
    return QByteArray(context.isOpenGLES() ? kEsHeader : kDesktopHeader) + prelude + body;
}

QMatrix4x4 toQMatrix(const VideoColorMatrix& matrix)
{
    const auto& r = matrix.rows;
    return QMatrix4x4(r[0][0], r[0][1], r[0][2], r[0][3], r[1][0], r[1][1], r[1][2], r[1][3], r[2][0],
                      r[2][1], r[2][2], r[2][3], 0, 0, 0, 1);
}

// Locks the buffer's base address for reading while alive.
class ReadLock {
public:
    explicit ReadLock(PixelBuffer& buffer) : buffer_(buffer)
    {
        buffer_.lockBaseAddress(kPixelBufferLockReadOnly);
    }
    ~ReadLock() { buffer_.unlockBaseAddress(kPixelBufferLockReadOnly); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    PixelBuffer& buffer_;
};

} // namespace

std::unique_ptr<VideoFrameRenderer> VideoFrameRenderer::create(QOpenGLContext& context)
{
    std::unique_ptr<VideoFrameRenderer> renderer(new VideoFrameRenderer(context));
    if (!renderer->compile()) {
        return nullptr;
    }
    return renderer;
}

VideoFrameRenderer::VideoFrameRenderer(QOpenGLContext& context) : context_(context), uploads_(context) {}

VideoFrameRenderer::~VideoFrameRenderer() = default;

bool VideoFrameRenderer::canDrawPixelFormat(uint32_t fourcc)
{
    return layoutFor(fourcc).has_value();
}

bool VideoFrameRenderer::compile()
{
    const QByteArray vertex = shaderSource(context_, kQuadVertexShader);
    auto link = [&](QOpenGLShaderProgram& program, const char* fragment, const char* name) {
        const bool ok = program.addShaderFromSourceCode(QOpenGLShader::Vertex, vertex) &&
                        program.addShaderFromSourceCode(QOpenGLShader::Fragment,
                                                        shaderSource(context_, fragment, kPictureTexels)) &&
                        program.link();
        if (!ok) {
            logf("OpenGL view: the {} shader did not build: {}", name, program.log().toStdString());
        }
        return ok;
    };
    if (!quad_.create()) {
        logLine("OpenGL view: no vertex array object");
        return false;
    }
    return link(yCbCrProgram_, kYCbCrFragmentShader, "Y'CbCr") &&
           link(rgbProgram_, kRgbFragmentShader, "RGB");
}

bool VideoFrameRenderer::setPicture(PixelBuffer& picture)
{
    const auto layout = layoutFor(picture.pixelFormatType());
    const int width = int(picture.width());
    const int height = int(picture.height());
    if (!layout) {
        logOnce(fmt::format("OpenGL view: cannot draw pixel format {:#010x}", picture.pixelFormatType()));
        clearPicture();
        return false;
    }
    // '2vuy' is uploaded a pixel pair to a texel, its rows made whole pairs.
    const int textureWidth = *layout == kLayout2vuy ? (width + 1) / 2 * 2 : width;
    if (width <= 0 || height <= 0 || !upload(picture, textureWidth, PackedLayout(*layout))) {
        clearPicture();
        return false;
    }
    pictureWidth_ = width;
    pictureHeight_ = height;
    pictureLayout_ = *layout;
    pictureMatrix_ = videoColorMatrixForPicture(picture);
    quarterTurns_ = quarterTurnsOfPicture(picture);
    return true;
}

bool VideoFrameRenderer::upload(PixelBuffer& picture, int textureWidth, int layout)
{
    // Four bytes to a texel: a '2vuy' pixel pair, an RGB pixel.
    constexpr size_t texelBytes = 4;
    const size_t pixelBytes = layout == kLayout2vuy ? 2 : 4;
    const size_t bytesPerRow = picture.bytesPerRow();
    const size_t textureRowBytes = size_t(textureWidth) * pixelBytes;
    const size_t pictureRowBytes = size_t(picture.width()) * pixelBytes;
    const int height = int(picture.height());
    if (!picture.baseAddress() || picture.heightOfPlane(0) < picture.height() ||
        bytesPerRow < pictureRowBytes) {
        logOnce(fmt::format("OpenGL view: picture planes do not hold {}x{} pixels", picture.width(),
                            picture.height()));
        return false;
    }
    textureWidth_ = textureWidth;
    textureHeight_ = height;
    ReadLock lock(picture);
    const auto* pixels = static_cast<const uint8_t*>(picture.baseAddress());
    if (bytesPerRow % texelBytes == 0 && bytesPerRow >= textureRowBytes) {
        return fillTexture(pixels, bytesPerRow * size_t(height - 1) + textureRowBytes,
                           int(bytesPerRow / texelBytes));
    }
    // Rows that are not whole texels (tightly packed odd widths) go through a copy; a
    // last pixel without the second half of its pair gets neutral chroma and repeats its luma.
    std::vector<uint8_t> staging(textureRowBytes * size_t(height));
    for (int row = 0; row < height; ++row) {
        uint8_t* line = staging.data() + size_t(row) * textureRowBytes;
        std::memcpy(line, pixels + size_t(row) * bytesPerRow, pictureRowBytes);
        if (pictureRowBytes + 2 == textureRowBytes) {
            line[pictureRowBytes] = 128;
            line[pictureRowBytes + 1] = line[pictureRowBytes - 1];
        }
    }
    return fillTexture(staging.data(), staging.size(), int(textureRowBytes / texelBytes));
}

bool VideoFrameRenderer::fillTexture(const uint8_t* pixels, size_t size, int rowLength)
{
    if (!uploads_.stage(pixels, size, GL_RGBA8, 4)) {
        logOnce(fmt::format("OpenGL view: no buffer texture for a {}x{} picture", textureWidth_,
                            textureHeight_));
        return false;
    }
    rowTexels_ = rowLength;
    return true;
}

void VideoFrameRenderer::logOnce(const std::string& line)
{
    if (line != lastLogLine_) {
        lastLogLine_ = line;
        logLine(line);
    }
}

void VideoFrameRenderer::setDisplayShape(uint64_t width, uint64_t height)
{
    displayWidth_ = width;
    displayHeight_ = height;
}

void VideoFrameRenderer::clearPicture()
{
    pictureWidth_ = 0;
    pictureHeight_ = 0;
}

void VideoFrameRenderer::draw(GLuint targetFramebuffer, int width, int height)
{
    QOpenGLExtraFunctions& gl = *context_.extraFunctions();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    // A picture turned a quarter is shown as wide as it is high.
    const bool sideways = quarterTurns_ % 2 == 1;
    const bool shaped = displayWidth_ > 0 && displayHeight_ > 0;
    const VideoViewport area = letterboxViewport(
            shaped ? displayWidth_ : uint64_t(sideways ? pictureHeight_ : pictureWidth_),
            shaped ? displayHeight_ : uint64_t(sideways ? pictureWidth_ : pictureHeight_), width, height);
    if (pictureWidth_ <= 0 || area.isEmpty()) {
        gl.glViewport(0, 0, width, height);
        gl.glClearColor(0, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    clearBars(gl, area, width, height);
    // GL counts rows from the bottom.
    gl.glViewport(area.x, height - area.y - area.height, area.width, area.height);
    QOpenGLShaderProgram& program = pictureLayout_ == kLayout2vuy ? yCbCrProgram_ : rgbProgram_;
    program.bind();
    program.setUniformValue("picture", 0);
    program.setUniformValue("quarterTurns", quarterTurns_);
    program.setUniformValue("rowTexels", rowTexels_);
    gl.glUniform2i(program.uniformLocation("pixels"), textureWidth_, textureHeight_);
    program.setUniformValue("pictureSize", QVector2D(float(pictureWidth_), float(pictureHeight_)));
    if (pictureLayout_ == kLayout2vuy) {
        program.setUniformValue("yCbCrToRgb", toQMatrix(pictureMatrix_));
    } else {
        program.setUniformValue("bgra", pictureLayout_ == kLayoutBGRA ? 1.0f : 0.0f);
    }
    gl.glActiveTexture(GL_TEXTURE0);
    uploads_.bindTexture();
    QOpenGLVertexArrayObject::Binder vao(&quad_);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    uploads_.releaseTexture();
    program.release();
}

void VideoFrameRenderer::clearBars(QOpenGLExtraFunctions& gl, const VideoViewport& area, int width,
                                   int height)
{
    // Only the bars beside the picture are cleared: the picture covers the rest.
    gl.glClearColor(0, 0, 0, 1);
    gl.glEnable(GL_SCISSOR_TEST);
    const int top = height - area.y - area.height; // in GL rows
    const VideoViewport bars[] = {{0, 0, width, top},
                                  {0, height - area.y, width, area.y},
                                  {0, top, area.x, area.height},
                                  {area.x + area.width, top, width - area.x - area.width, area.height}};
    for (const VideoViewport& bar : bars) {
        if (!bar.isEmpty()) {
            gl.glScissor(bar.x, bar.y, bar.width, bar.height);
            gl.glClear(GL_COLOR_BUFFER_BIT);
        }
    }
    gl.glDisable(GL_SCISSOR_TEST);
}

} // namespace pellix
