#include "playback/view/VideoFrameRenderer.h"

#include "base/Log.h"
#include "media/pixels/AVMPixelFormat.h"
#include "media/pixels/PictureTurn.h"
#include "playback/view/VideoLetterbox.h"

#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLPixelTransferOptions>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace pellix {

namespace {

// How the shader reads a texel of the packed picture.
enum PackedLayout : int {
    kLayout2vuy = 0, // U Y0 V Y1: two pixels per texel
    kLayoutARGB = 1,
    kLayoutBGRA = 2,
};

// A quad over the whole viewport made from the vertex index; the texture coordinate puts the
// picture's first row at the top.
const char* const kQuadVertexShader = R"(
out vec2 texCoord;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    texCoord = vec2(corner.x, 1.0 - corner.y);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// One output pixel per picture pixel: row y of the target is row y of the picture.
const char* const kConvertFragmentShader = R"(
uniform sampler2D packedPicture;
uniform int pictureLayout;
uniform mat4 yCbCrToRgb;
in vec2 texCoord;
out vec4 fragColor;
void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    if (pictureLayout == 0) {
        vec4 pair = texelFetch(packedPicture, ivec2(pixel.x / 2, pixel.y), 0);
        float luma = (pixel.x % 2 == 0) ? pair.g : pair.a;
        vec3 rgb = (yCbCrToRgb * vec4(luma, pair.r, pair.b, 1.0)).rgb;
        fragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
    } else {
        vec4 texel = texelFetch(packedPicture, pixel, 0);
        fragColor = vec4(pictureLayout == 1 ? texel.gba : texel.bgr, 1.0);
    }
}
)";

// The picture turned clockwise by quarterTurns: the point of the view's quad maps back to the
// picture's own coordinates.
const char* const kPresentFragmentShader = R"(
uniform sampler2D rgbPicture;
uniform int quarterTurns;
in vec2 texCoord;
out vec4 fragColor;
void main() {
    vec2 shown = texCoord;
    if (quarterTurns == 1) {
        shown = vec2(texCoord.y, 1.0 - texCoord.x);
    } else if (quarterTurns == 2) {
        shown = vec2(1.0 - texCoord.x, 1.0 - texCoord.y);
    } else if (quarterTurns == 3) {
        shown = vec2(1.0 - texCoord.y, texCoord.x);
    }
    fragColor = vec4(texture(rgbPicture, shown).rgb, 1.0);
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
    return link(convertProgram_, kConvertFragmentShader, "conversion") &&
           link(presentProgram_, kPresentFragmentShader, "presentation");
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
    const int textureWidth = *layout == kLayout2vuy ? (width + 1) / 2 : width;
    if (width <= 0 || height <= 0 || !upload(picture, textureWidth, *layout == kLayout2vuy)) {
        clearPicture();
        return false;
    }
    if (!rgbPicture_ || pictureWidth_ != width || pictureHeight_ != height) {
        rgbPicture_ = std::make_unique<QOpenGLFramebufferObject>(
                QSize(width, height), QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8);
        if (!rgbPicture_->isValid()) {
            logf("OpenGL view: no {}x{} framebuffer for the picture", width, height);
            clearPicture();
            return false;
        }
        pictureWidth_ = width;
        pictureHeight_ = height;
    }
    quarterTurns_ = quarterTurnsOfPicture(picture);
    convert(*layout, videoColorMatrixForPicture(picture));
    return true;
}

bool VideoFrameRenderer::upload(PixelBuffer& picture, int textureWidth, bool pairsOfPixels)
{
    const size_t bytesPerRow = picture.bytesPerRow();
    const size_t textureRowBytes = size_t(textureWidth) * 4;
    const int height = int(picture.height());
    if (!picture.baseAddress() || picture.heightOfPlane(0) < picture.height() ||
        bytesPerRow + (pairsOfPixels ? 2 : 0) < textureRowBytes) {
        logOnce(fmt::format("OpenGL view: picture planes do not hold {}x{} pixels", picture.width(),
                            picture.height()));
        return false;
    }
    if (!packedPicture_ || packedPicture_->width() != textureWidth || packedPicture_->height() != height) {
        packedPicture_ = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
        packedPicture_->setFormat(QOpenGLTexture::RGBA8_UNorm);
        packedPicture_->setSize(textureWidth, height);
        packedPicture_->setMipLevels(1);
        packedPicture_->setMinMagFilters(QOpenGLTexture::Nearest, QOpenGLTexture::Nearest);
        packedPicture_->setWrapMode(QOpenGLTexture::ClampToEdge);
        packedPicture_->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8);
        if (!packedPicture_->isStorageAllocated()) {
            logf("OpenGL view: no {}x{} texture for the picture", textureWidth, height);
            packedPicture_.reset();
            return false;
        }
    }
    QOpenGLPixelTransferOptions rows;
    rows.setAlignment(4);
    ReadLock lock(picture);
    const auto* pixels = static_cast<const uint8_t*>(picture.baseAddress());
    if (bytesPerRow % 4 == 0 && bytesPerRow >= textureRowBytes) {
        rows.setRowLength(int(bytesPerRow / 4));
        packedPicture_->setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, pixels, &rows);
        return true;
    }
    // Rows that are not whole texels (tightly packed odd widths) go through a copy; a last
    // pixel pair without its second half gets neutral chroma and repeats its luma.
    std::vector<uint8_t> staging(textureRowBytes * size_t(height));
    const size_t copied = std::min(bytesPerRow, textureRowBytes);
    for (int row = 0; row < height; ++row) {
        uint8_t* line = staging.data() + size_t(row) * textureRowBytes;
        std::memcpy(line, pixels + size_t(row) * bytesPerRow, copied);
        if (copied + 2 == textureRowBytes) {
            line[copied] = 128;
            line[copied + 1] = line[copied - 1];
        }
    }
    packedPicture_->setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, staging.data(), &rows);
    return true;
}

void VideoFrameRenderer::convert(int layout, const VideoColorMatrix& matrix)
{
    QOpenGLExtraFunctions& gl = *context_.extraFunctions();
    rgbPicture_->bind();
    gl.glViewport(0, 0, pictureWidth_, pictureHeight_);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_SCISSOR_TEST);
    convertProgram_.bind();
    convertProgram_.setUniformValue("packedPicture", 0);
    convertProgram_.setUniformValue("pictureLayout", layout);
    convertProgram_.setUniformValue("yCbCrToRgb", toQMatrix(matrix));
    gl.glActiveTexture(GL_TEXTURE0);
    packedPicture_->bind();
    QOpenGLVertexArrayObject::Binder vao(&quad_);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    packedPicture_->release();
    convertProgram_.release();
}

void VideoFrameRenderer::logOnce(const std::string& line)
{
    if (line != lastLogLine_) {
        lastLogLine_ = line;
        logLine(line);
    }
}

void VideoFrameRenderer::clearPicture()
{
    rgbPicture_.reset();
    pictureWidth_ = 0;
    pictureHeight_ = 0;
}

void VideoFrameRenderer::draw(GLuint targetFramebuffer, int width, int height)
{
    QOpenGLExtraFunctions& gl = *context_.extraFunctions();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glViewport(0, 0, width, height);
    gl.glClearColor(0, 0, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    const bool sideways = quarterTurns_ % 2 == 1;
    const VideoViewport area =
            letterboxViewport(uint64_t(sideways ? pictureHeight_ : pictureWidth_),
                              uint64_t(sideways ? pictureWidth_ : pictureHeight_), width, height);
    if (!rgbPicture_ || area.isEmpty()) {
        return;
    }
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    // GL counts rows from the bottom.
    gl.glViewport(area.x, height - area.y - area.height, area.width, area.height);
    presentProgram_.bind();
    presentProgram_.setUniformValue("rgbPicture", 0);
    presentProgram_.setUniformValue("quarterTurns", quarterTurns_);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, rgbPicture_->texture());
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    QOpenGLVertexArrayObject::Binder vao(&quad_);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    presentProgram_.release();
}

} // namespace pellix
