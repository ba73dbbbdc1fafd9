#pragma once
// Puts finished pixels straight into a widget's X window, past the toolkit's backing store.
//
// Qt paints a widget into its window's backing store, then has the X server copy that out
// through shared memory, which costs a round trip to the server and a completion event for every
// paint: on a virtual machine about three times what sending the log's finished rows costs. The
// log repaints a stream 25 times a second, so its view hands its image over itself.

#include <QImage>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

struct xcb_connection_t;

namespace ui::qt {

class X11Surface {
  public:
    // A surface for the widget's own native window, when the program runs on X11 and the window
    // takes pixels laid out as QImage::Format_RGB32 (a 24- or 32-bit true-colour visual, 32 bits
    // a pixel, least significant byte first); nothing otherwise.
    static std::unique_ptr<X11Surface> For(QWidget* widget);
    ~X11Surface();
    X11Surface(const X11Surface&) = delete;
    X11Surface& operator=(const X11Surface&) = delete;

    // Sends the part of the image, to the same place in the window.
    void Put(const QImage& image, QRect part);

  private:
    X11Surface(xcb_connection_t* connection, std::uint32_t window, std::uint8_t depth);

    xcb_connection_t* connection_;
    std::uint32_t window_;
    std::uint32_t gc_;
    std::uint8_t depth_;
    std::size_t request_bytes_; // the most one request may carry
    std::vector<uchar> packed_; // a part narrower than the image, its lines end to end
};

} // namespace ui::qt
