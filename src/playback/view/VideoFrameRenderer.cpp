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

// The picture resampled to the size of the target (at most its own size): each target pixel
// blends the four picture pixels around its centre, read from the packed texels (Y'CbCr for
// '2vuy', each pixel with its pair's chroma) and converted after blending. At the picture's own
// size every target pixel is exactly its picture pixel; row y of the target is row y of the
// picture either way.
const char* const kConvertFragmentShader = R"(
uniform sampler2D packedPicture;
uniform int pictureLayout;
uniform mat4 yCbCrToRgb;
uniform ivec2 pictureSize;
uniform vec2 picturePixelsPerTargetPixel;
in vec2 texCoord;
out vec4 fragColor;
vec3 pixelAt(ivec2 pixel) {
    if (pictureLayout == 0) {
        vec4 pair = texelFetch(packedPicture, ivec2(pixel.x / 2, pixel.y), 0);
        return vec3((pixel.x % 2 == 0) ? pair.g : pair.a, pair.r, pair.b);
    }
    vec4 texel = texelFetch(packedPicture, pixel, 0);
    return pictureLayout == 1 ? texel.gba : texel.bgr;
}
void main() {
    vec2 centre = gl_FragCoord.xy * picturePixelsPerTargetPixel - 0.5;
    vec2 weight = fract(centre);
    ivec2 last = pictureSize - 1;
    ivec2 first = clamp(ivec2(floor(centre)), ivec2(0), last);
    ivec2 second = min(first + 1, last);
    vec3 top = mix(pixelAt(first), pixelAt(ivec2(second.x, first.y)), weight.x);
    vec3 bottom = mix(pixelAt(ivec2(first.x, second.y)), pixelAt(second), weight.x);
    vec3 value = mix(top, bottom, weight.y);
    if (pictureLayout == 0) {
        value = (yCbCrToRgb * vec4(value, 1.0)).rgb;
    }
    fragColor = vec4(clamp(value, 0.0, 1.0), 1.0);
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
    pictureWidth_ = width;
    pictureHeight_ = height;
    pictureLayout_ = *layout;
    pictureMatrix_ = videoColorMatrixForPicture(picture);
    quarterTurns_ = quarterTurnsOfPicture(picture);
    converted_ = false;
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

bool VideoFrameRenderer::convertFor(const VideoViewport& area)
{
    // Converted at the size it is shown at, never above its own: a large picture in a small view
    // costs the view's pixels, not the picture's.
    const int width = std::min(area.width, pictureWidth_);
    const int height = std::min(area.height, pictureHeight_);
    if (converted_ && rgbPicture_ && rgbPicture_->width() == width && rgbPicture_->height() == height) {
        return true;
    }
    if (!rgbPicture_ || rgbPicture_->width() != width || rgbPicture_->height() != height) {
        rgbPicture_ = std::make_unique<QOpenGLFramebufferObject>(
                QSize(width, height), QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8);
        if (!rgbPicture_->isValid()) {
            logf("OpenGL view: no {}x{} framebuffer for the picture", width, height);
            rgbPicture_.reset();
            return false;
        }
    }
    QOpenGLExtraFunctions& gl = *context_.extraFunctions();
    rgbPicture_->bind();
    gl.glViewport(0, 0, width, height);
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_SCISSOR_TEST);
    convertProgram_.bind();
    convertProgram_.setUniformValue("packedPicture", 0);
    convertProgram_.setUniformValue("pictureLayout", pictureLayout_);
    convertProgram_.setUniformValue("yCbCrToRgb", toQMatrix(pictureMatrix_));
    gl.glUniform2i(convertProgram_.uniformLocation("pictureSize"), pictureWidth_, pictureHeight_);
    convertProgram_.setUniformValue(
            "picturePixelsPerTargetPixel",
            QVector2D(float(pictureWidth_) / float(width), float(pictureHeight_) / float(height)));
    gl.glActiveTexture(GL_TEXTURE0);
    packedPicture_->bind();
    QOpenGLVertexArrayObject::Binder vao(&quad_);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    packedPicture_->release();
    convertProgram_.release();
    converted_ = true;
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
    rgbPicture_.reset();
    pictureWidth_ = 0;
    pictureHeight_ = 0;
    converted_ = false;
}

void VideoFrameRenderer::draw(GLuint targetFramebuffer, int width, int height)
{
    QOpenGLExtraFunctions& gl = *context_.extraFunctions();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glViewport(0, 0, width, height);
    gl.glClearColor(0, 0, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    // A picture turned a quarter is shown as wide as it is high; it is converted unturned.
    const bool sideways = quarterTurns_ % 2 == 1;
    const bool shaped = displayWidth_ > 0 && displayHeight_ > 0;
    const VideoViewport area = letterboxViewport(
            shaped ? displayWidth_ : uint64_t(sideways ? pictureHeight_ : pictureWidth_),
            shaped ? displayHeight_ : uint64_t(sideways ? pictureWidth_ : pictureHeight_), width, height);
    const VideoViewport unturned = sideways ? VideoViewport{area.x, area.y, area.height, area.width} : area;
    if (pictureWidth_ <= 0 || area.isEmpty() || !convertFor(unturned)) {
        return;
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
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
