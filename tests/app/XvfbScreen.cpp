/*
 * Runs an Xvfb server of its own and points the process's DISPLAY at it until the object is
 * destroyed. Windows are then looked up on it in two ways: by title, through the text xwininfo
 * prints, or by id, through a short-lived xcb connection that copies pixels out of the root
 * window. The second way finds its server through DISPLAY alone, so it must be called while the
 * variable names the wanted display. Failures come back as an empty optional or a null image.
 */
#include "XvfbScreen.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pellix::test {

namespace {

struct ConnectionClose {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionClose>;

// A reply of xcb, freed with free().
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// Lets the reply type be deduced at the call. A null reply, which is how xcb reports a failed
// request here, becomes an empty pointer.
template <typename Reply>
Owned<Reply> owned(Reply* reply)
{
    return Owned<Reply>(reply, &std::free);
}

// Whether the screen's pixels come as 32-bit words of 8-bit red, green and blue, low byte first:
// the layout of a 24-bit TrueColor screen (Xvfb's) and of QImage::Format_RGB32.
bool wordsOfRgb(const xcb_setup_t& setup, const xcb_screen_t& screen)
{
    if (screen.root_depth != 24 || setup.image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    // Starts false, so a server that lists no pixmap format of depth 24 is refused. Depth alone
    // does not settle the layout: 24-bit pixels may also be packed in three bytes.
    bool words = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(&setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == 24)
            words = formats.data->bits_per_pixel == 32;
    // The masks belong to a visual, and the one that counts is the root window's, since the pixels
    // are read from there.
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem; xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == screen.root_visual)
                words = words && visuals.data->red_mask == 0xFF0000 && visuals.data->green_mask == 0xFF00 &&
                        visuals.data->blue_mask == 0xFF;
    return words;
}

} // namespace

XvfbScreen::XvfbScreen(int width, int height)
{
    // Xvfb picks a free display number itself and writes it to the descriptor named.
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.setStandardErrorFile(QProcess::nullDevice());
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // Returning early here or below leaves display_ empty and DISPLAY as it was.
    if (!server_.waitForStarted(5000))
        return;
    QElapsedTimer timer;
    timer.start();
    // Waits for a whole line, since part of one could be a cut-off number. A server that exits
    // ends the wait early.
    while (!server_.canReadLine() && server_.state() == QProcess::Running && timer.elapsed() < 10000)
        server_.waitForReadyRead(100);
    const QString number = QString::fromUtf8(server_.readLine()).trimmed();
    if (number.isEmpty())
        return;
    display_ = QLatin1Char(':') + number;
    const char* before = std::getenv("DISPLAY");
    // Kept apart from the value, so that a DISPLAY set to nothing is restored as such and an
    // absent one is removed again.
    hadDisplay_ = before != nullptr;
    savedDisplay_ = before ? QByteArray(before) : QByteArray();
    ::setenv("DISPLAY", display_.toLocal8Bit().constData(), 1);
}

XvfbScreen::~XvfbScreen()
{
    if (ready())
        hadDisplay_ ? ::setenv("DISPLAY", savedDisplay_.constData(), 1) : ::unsetenv("DISPLAY");
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        // The server gets three seconds to end by itself before it is killed.
        if (!server_.waitForFinished(3000)) {
            server_.kill();
            server_.waitForFinished(3000);
        }
    }
}

std::optional<QRect> XvfbScreen::windowGeometry(const QString& title) const
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"),
               {QStringLiteral("-display"), display_, QStringLiteral("-name"), title});
    // A program that could not be started fails the wait too, so it ends here like an unknown
    // title.
    if (!info.waitForFinished(5000) || info.exitStatus() != QProcess::NormalExit || info.exitCode() != 0)
        return std::nullopt;
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const auto field = [&text](const char* name) -> std::optional<int> {
        // Anchored to whole lines, so "Width" does not match within "Border width". The sign is
        // allowed because a window may begin left of or above the screen.
        const QRegularExpression line(QStringLiteral("^\\s*%1:\\s*(-?\\d+)\\s*$").arg(QLatin1String(name)),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            return std::nullopt;
        return match.captured(1).toInt();
    };
    const auto x = field("Absolute upper-left X");
    const auto y = field("Absolute upper-left Y");
    const auto width = field("Width");
    const auto height = field("Height");
    if (!x || !y || !width || !height)
        return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

QImage XvfbScreen::windowOnScreen(quint64 window)
{
    int screenNumber = 0;
    const Connection connection(xcb_connect(nullptr, &screenNumber));
    // xcb_connect returns an object even on failure, so the error has to be asked for, and the
    // object still needs its disconnect.
    if (!window || xcb_connection_has_error(connection.get()))
        return {};
    const xcb_setup_t* setup = xcb_get_setup(connection.get());
    auto screens = xcb_setup_roots_iterator(setup);
    // Steps to the screen that the display name selected.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem || !wordsOfRgb(*setup, *screens.data))
        return {};
    const xcb_screen_t& screen = *screens.data;
    const auto id = xcb_window_t(window);
    const auto geometry =
            owned(xcb_get_geometry_reply(connection.get(), xcb_get_geometry(connection.get(), id), nullptr));
    // A window's own geometry is relative to its parent, which may be a window manager's frame;
    // translating its corner (0, 0) gives the place on the root.
    const auto place = owned(xcb_translate_coordinates_reply(
            connection.get(), xcb_translate_coordinates(connection.get(), id, screen.root, 0, 0), nullptr));
    if (!geometry || !place)
        return {};
    // The server refuses an image request reaching outside the root, so the area is clipped. A
    // 160x90 window at x = -10 gives a 150x90 image, without its hidden left edge.
    const QRect area = QRect(place->dst_x, place->dst_y, geometry->width, geometry->height)
                               .intersected(QRect(0, 0, screen.width_in_pixels, screen.height_in_pixels));
    if (area.isEmpty())
        return {};
    // The root window's pixels there: what the screen shows, windows over it included.
    const auto pixels = owned(xcb_get_image_reply(
            connection.get(),
            xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, int16_t(area.x()),
                          int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
            nullptr));
    // Four bytes a pixel, as checked by wordsOfRgb, so rows follow each other without padding.
    const size_t rowBytes = size_t(area.width()) * 4;
    if (!pixels || size_t(xcb_get_image_data_length(pixels.get())) < rowBytes * size_t(area.height()))
        return {};
    QImage image(area.size(), QImage::Format_RGB32);
    const uint8_t* data = xcb_get_image_data(pixels.get());
    // Copied row by row into the image's own memory, as the reply is freed on return.
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(image.scanLine(y), data + size_t(y) * rowBytes, rowBytes);
    return image;
}

} // namespace pellix::test
