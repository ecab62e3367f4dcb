#include "playback/view/VideoFrameRenderer.h"

#include "base/Log.h"
#include "media/pixels/AVMPixelFormat.h"
#include "media/pixels/PictureTurn.h"
#include "playback/view/VideoLetterbox.h"

#include <QMatrix4x4>
#include <QVector2D>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLPixelTransferOptions>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace pellix {

namespace {

// How the picture's texels are laid out in its texture.
enum PackedLayout : int {
    kLayout2vuy = 0, // U Y0 V Y1: one two-channel texel (chroma, luma) per pixel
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

// '2vuy' drawn in one pass at the size it is shown at: luma filtered by the texture unit, the
// pixel pair's chroma read as it stands, converted by the picture's matrix. At the picture's own
// size every target pixel is exactly its picture pixel.
const char* const kYCbCrFragmentShader = R"(
uniform sampler2D picture;
uniform mat4 yCbCrToRgb;
uniform vec2 pictureSize;
uniform vec2 textureSize;
in vec2 texCoord;
out vec4 fragColor;
void main() {
    vec2 position = texCoord * pictureSize;
    float luma = texture(picture, position / textureSize).g;
    ivec2 pixel = min(ivec2(position), ivec2(pictureSize) - 1);
    int pair = pixel.x & ~1;
    float cb = texelFetch(picture, ivec2(pair, pixel.y), 0).r;
    float cr = texelFetch(picture, ivec2(pair + 1, pixel.y), 0).r;
    fragColor = vec4(clamp((yCbCrToRgb * vec4(luma, cb, cr, 1.0)).rgb, 0.0, 1.0), 1.0);
}
)";

// RGB pictures: the texture's swizzle puts red, green and blue in place, the texture unit filters.
const char* const kRgbFragmentShader = R"(
uniform sampler2D picture;
in vec2 texCoord;
out vec4 fragColor;
void main() {
    fragColor = vec4(texture(picture, texCoord).rgb, 1.0);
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

QByteArray shaderSource(const QOpenGLContext& context, const char* body)
{
    const QByteArray header = context.isOpenGLES()
                                      ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                      : "#version 330 core\n";
    return header + body;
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

VideoFrameRenderer::VideoFrameRenderer(QOpenGLContext& context) : context_(context) {}

VideoFrameRenderer::~VideoFrameRenderer() = default;

bool VideoFrameRenderer::canDrawPixelFormat(uint32_t fourcc)
{
    return layoutFor(fourcc).has_value();
}

bool VideoFrameRenderer::compile()
{
    const QByteArray vertex = shaderSource(context_, kQuadVertexShader);
    auto link = [&](QOpenGLShaderProgram& program, const char* fragment, const char* name) {
        const bool ok =
                program.addShaderFromSourceCode(QOpenGLShader::Vertex, vertex) &&
                program.addShaderFromSourceCode(QOpenGLShader::Fragment, shaderSource(context_, fragment)) &&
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
    // '2vuy' is uploaded a pixel to a texel, its rows made whole pairs.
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

bool VideoFrameRenderer::prepareTexture(int textureWidth, int height, int layout)
{
    if (packedPicture_ && packedPicture_->width() == textureWidth && packedPicture_->height() == height &&
        textureLayout_ == layout) {
        return true;
    }
    const bool pairs = layout == kLayout2vuy;
    packedPicture_ = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
    packedPicture_->setFormat(pairs ? QOpenGLTexture::RG8_UNorm : QOpenGLTexture::RGBA8_UNorm);
    packedPicture_->setSize(textureWidth, height);
    packedPicture_->setMipLevels(1);
    packedPicture_->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
    packedPicture_->setWrapMode(QOpenGLTexture::ClampToEdge);
    if (layout == kLayoutARGB) {
        packedPicture_->setSwizzleMask(QOpenGLTexture::GreenValue, QOpenGLTexture::BlueValue,
                                       QOpenGLTexture::AlphaValue, QOpenGLTexture::OneValue);
    } else if (layout == kLayoutBGRA) {
        packedPicture_->setSwizzleMask(QOpenGLTexture::BlueValue, QOpenGLTexture::GreenValue,
                                       QOpenGLTexture::RedValue, QOpenGLTexture::OneValue);
    }
    packedPicture_->allocateStorage(pairs ? QOpenGLTexture::RG : QOpenGLTexture::RGBA, QOpenGLTexture::UInt8);
    if (!packedPicture_->isStorageAllocated()) {
        logf("OpenGL view: no {}x{} texture for the picture", textureWidth, height);
        packedPicture_.reset();
        return false;
    }
    textureLayout_ = layout;
    return true;
}

bool VideoFrameRenderer::upload(PixelBuffer& picture, int textureWidth, int layout)
{
    const bool pairs = layout == kLayout2vuy;
    const size_t texelBytes = pairs ? 2 : 4;
    const size_t bytesPerRow = picture.bytesPerRow();
    const size_t textureRowBytes = size_t(textureWidth) * texelBytes;
    const size_t pictureRowBytes = size_t(picture.width()) * texelBytes;
    const int height = int(picture.height());
    if (!picture.baseAddress() || picture.heightOfPlane(0) < picture.height() ||
        bytesPerRow < pictureRowBytes) {
        logOnce(fmt::format("OpenGL view: picture planes do not hold {}x{} pixels", picture.width(),
                            picture.height()));
        return false;
    }
    if (!prepareTexture(textureWidth, height, layout)) {
        return false;
    }
    ReadLock lock(picture);
    const auto* pixels = static_cast<const uint8_t*>(picture.baseAddress());
    if (bytesPerRow % texelBytes == 0 && bytesPerRow >= textureRowBytes) {
        fillTexture(pixels, bytesPerRow * size_t(height - 1) + textureRowBytes,
                    int(bytesPerRow / texelBytes));
        return true;
    }
    // Rows that are not whole texels or pairs (tightly packed odd widths) go through a copy; a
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
    fillTexture(staging.data(), staging.size(), textureWidth);
    return true;
}

void VideoFrameRenderer::fillTexture(const uint8_t* pixels, size_t size, int rowLength)
{
    const bool pairs = textureLayout_ == kLayout2vuy;
    if (!uploads_.stage(pixels, size)) {
        // Without a buffer object the texture is filled from the picture's memory.
        QOpenGLPixelTransferOptions rows;
        rows.setAlignment(1);
        rows.setRowLength(rowLength);
        packedPicture_->setData(pairs ? QOpenGLTexture::RG : QOpenGLTexture::RGBA, QOpenGLTexture::UInt8,
                                pixels, &rows);
        return;
    }
    QOpenGLExtraFunctions& gl = *context_.extraFunctions();
    packedPicture_->bind();
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, packedPicture_->width(), packedPicture_->height(),
                       pairs ? GL_RG : GL_RGBA, GL_UNSIGNED_BYTE, nullptr); // from the buffer's start
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    packedPicture_->release();
    uploads_.release();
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
    if (pictureWidth_ <= 0 || area.isEmpty() || !packedPicture_) {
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
    if (pictureLayout_ == kLayout2vuy) {
        program.setUniformValue("yCbCrToRgb", toQMatrix(pictureMatrix_));
        program.setUniformValue("pictureSize", QVector2D(float(pictureWidth_), float(pictureHeight_)));
        program.setUniformValue("textureSize",
                                QVector2D(float(packedPicture_->width()), float(packedPicture_->height())));
    }
    gl.glActiveTexture(GL_TEXTURE0);
    packedPicture_->bind();
    QOpenGLVertexArrayObject::Binder vao(&quad_);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    packedPicture_->release();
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
