// What the view tests share: the application object (made once, on the test thread), bounded
// waits that keep the event loop running, pictures of one colour and reading back the view.
#pragma once

#include "media/image/AVMImage.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/time/AVMTimeRange.h"
#include "media/time/AVMSecondsPerClockTicks.h"
#include "playback/view/AVPOpenGLView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLContext>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace pellix::test {

// Null when there is no display to open (the test should then skip).
inline QApplication* viewTestApplication()
{
    static QApplication* application = []() -> QApplication* {
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
            return nullptr;
        }
        static int argc = 1;
        static char name[] = "test_playback_view";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv); // lives for the whole test program
    }();
    return application;
}

// Runs the event loop until the condition holds or the time is up; answers the condition.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Shows the view and waits until its GL context exists; false when GL is not available.
inline bool showAndInitialise(QWidget& window, AVPOpenGLView& view)
{
    window.show();
    return waitUntil([&] { return view.isValid() && view.context() && view.context()->isValid(); });
}

// A picture of one colour: '2vuy' gets (y, cb, cr) in every pixel pair; 4-byte formats get
// the four bytes in memory order.
inline std::shared_ptr<AVMVideoMediaFrame> uniformFrame(uint32_t fourcc, uint64_t width, uint64_t height,
                                                        const std::array<uint8_t, 4>& bytes,
                                                        uint64_t index = 0)
{
    auto image = AVMImage::imageWithWidth(width, height, fourcc);
    if (!image || !image->pixelBuffer()) {
        return nullptr;
    }
    const auto& buffer = image->pixelBuffer();
    auto* base = static_cast<uint8_t*>(buffer->baseAddress());
    for (size_t row = 0; row < buffer->height(); ++row) {
        uint8_t* line = base + row * buffer->bytesPerRow();
        for (size_t i = 0; i + 4 <= buffer->bytesPerRow(); i += 4) {
            std::memcpy(line + i, bytes.data(), 4);
        }
    }
    return AVMVideoMediaFrame::videoMediaFrameWithImage(image,
                                                        AVMTimeRangeMake(index, 1, AVMTimeBaseMake(1, 600)));
}

// '2vuy' bytes of one Y'CbCr colour.
inline std::array<uint8_t, 4> uyvy(uint8_t y, uint8_t cb, uint8_t cr)
{
    return {cb, y, cr, y};
}

// Channel-wise distance of a pixel of the image from an RGB colour.
inline int colourDistance(const QImage& image, int x, int y, int r, int g, int b)
{
    const QRgb pixel = image.pixel(x, y);
    return std::max({std::abs(qRed(pixel) - r), std::abs(qGreen(pixel) - g), std::abs(qBlue(pixel) - b)});
}

} // namespace pellix::test

#define PELLIX_REQUIRE_DISPLAY()                                                                             \
    if (!::pellix::test::viewTestApplication()) {                                                            \
        GTEST_SKIP() << "no display (run under scripts/with-services)";                                      \
    }
