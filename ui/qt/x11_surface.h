#pragma once
// Puts finished pixels straight into a widget's X window, past the toolkit's backing store.
//
// Qt paints a widget into its window's backing store, then has the X server copy that out
// through shared memory, waiting for the server's completion event at every paint. The log
// repaints a stream 20 times a second, so its view hands its image over itself, with no wait
// (README, Performance). Where the server offers shared
// memory (MIT-SHM, a local display) the view draws its image in a segment the server reads from,
// and the wait for the server to have read it is put off until the image is drawn on again, a
// paint later; otherwise the pixels travel in the requests.

#include <QImage>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>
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

    // An image of `pixels` in memory shared with the server, replacing the last one given; a null
    // image when the server shares none.
    QImage SharedImage(QSize pixels);
    // Returns once the server has read what was last put from the shared image: call before
    // drawing on it.
    void WaitForServer();

    // Sends the part of the image, to the same place in the window.
    void Put(const QImage& image, QRect part);

  private:
    X11Surface(xcb_connection_t* connection, std::uint32_t window, std::uint8_t depth);
    void PutInRequests(const QImage& image, QRect part);
    bool Share(std::size_t bytes);
    void Unshare();

    xcb_connection_t* connection_;
    std::uint32_t window_;
    std::uint32_t gc_;
    std::uint8_t depth_;
    std::size_t request_bytes_;    // the most one request may carry
    std::vector<uchar> packed_;    // a part narrower than the image, its lines end to end
    bool shared_memory_;           // the server offers MIT-SHM
    std::uint32_t segment_ = 0;    // the server's name for the attached segment, or 0
    uchar* shared_ = nullptr;      // the segment, mapped here
    std::size_t shared_bytes_ = 0; // its size
    // A request sent after the last put from the segment: its reply means the server is done.
    std::optional<unsigned int> pending_;
};

} // namespace ui::qt
