/*
 * Puts finished RGB32 pixels straight into an X window over XCB. It uses a System V shared-memory
 * segment attached to the server (MIT-SHM) where it can, and otherwise ordinary PutImage requests
 * split to fit the server's request limit. For checks that the platform is xcb and that the
 * window's visual takes the pixels as they are. SharedImage creates a segment and returns a QImage
 * over it, and Put chooses a path by whether the image still lies in that segment. After a shared
 * put a GetInputFocus request is queued, and WaitForServer collects its reply before the segment
 * is drawn on again or detached.
 */
#include "ui/qt/x11_surface.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace ui::qt {

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
// XCB replies are malloc'd and must be released with free; this deleter does that on every return
// path.
template <typename T> using Reply = std::unique_ptr<T, Free>;

// Whether the window's visual takes QImage::Format_RGB32 pixels as they are.
bool TakesRgb32(xcb_connection_t* connection, xcb_window_t window, std::uint8_t* depth) {
    const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    // A null reply means the request failed, so the window's visual cannot be checked and no
    // surface is made.
    if (!attributes || !geometry) {
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // QImage's pixel bytes are sent unchanged, so the server must read them least significant byte
    // first.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    *depth = geometry->depth;
    bool thirty_two_bits = false;
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem > 0;
         xcb_format_next(&format)) {
        // The window's depth must have a pixmap format of 32 bits per pixel; depth 24 stored in 32
        // bits qualifies, while depth 24 packed into 24 bits does not.
        thirty_two_bits |= format.data->depth == *depth && format.data->bits_per_pixel == 32;
    }
    if (!thirty_two_bits || (*depth != 24 && *depth != 32)) {
        return false;
    }
    // The window's visual is searched for on every screen, and only a TrueColor visual with red,
    // green and blue at these masks matches Format_RGB32's channel positions.
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem > 0; xcb_screen_next(&screen)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screen.data); depths.rem > 0;
             xcb_depth_next(&depths)) {
            for (auto visual = xcb_depth_visuals_iterator(depths.data); visual.rem > 0;
                 xcb_visualtype_next(&visual)) {
                if (visual.data->visual_id == attributes->visual) {
                    return visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           visual.data->red_mask == 0xFF0000 &&
                           visual.data->green_mask == 0x00FF00 &&
                           visual.data->blue_mask == 0x0000FF;
                }
            }
        }
    }
    // A visual id that no screen lists also means no surface.
    return false;
}

bool OffersSharedMemory(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (extension == nullptr || extension->present == 0) {
        return false;
    }
    // A version reply only confirms that the extension answers; the version numbers are not
    // checked.
    const Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    return version != nullptr;
}

} // namespace

std::unique_ptr<X11Surface> X11Surface::For(QWidget* widget) {
    // The offscreen platform answers as X11 too, without a server behind it.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11 == nullptr ||
        x11->connection() == nullptr) {
        return nullptr;
    }
    xcb_connection_t* connection = x11->connection();
    // winId() gives the widget a native X window of its own if it has none yet.
    const auto window = static_cast<xcb_window_t>(widget->winId());
    std::uint8_t depth = 0;
    if (!TakesRgb32(connection, window, &depth)) {
        return nullptr;
    }
    return std::unique_ptr<X11Surface>(new X11Surface(connection, window, depth));
}

// The maximum request length is counted in 4-byte units; 65535 units give 262140 bytes, less 64
// for the PutImage header, so 262076 bytes of pixels.
X11Surface::X11Surface(xcb_connection_t* connection, std::uint32_t window, std::uint8_t depth)
    : connection_(connection), window_(window), gc_(xcb_generate_id(connection)), depth_(depth),
      request_bytes_(std::size_t{xcb_get_maximum_request_length(connection)} * 4 - 64),
      shared_memory_(OffersSharedMemory(connection)) {
    // No exposure events for what the server cannot draw: the view repaints on Qt's own.
    const std::uint32_t no_exposures = 0;
    xcb_create_gc(connection_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
}

X11Surface::~X11Surface() {
    // Unshare first waits for the last shared put to be read, then detaches; the flush sends the
    // GC's release before the connection is used for anything else.
    Unshare();
    xcb_free_gc(connection_, gc_);
    xcb_flush(connection_);
}

QImage X11Surface::SharedImage(QSize pixels) {
    // At 4 bytes a pixel, 800 by 600 pixels need 1,920,000 bytes.
    const auto bytes =
        static_cast<std::size_t>(pixels.width()) * static_cast<std::size_t>(pixels.height()) * 4;
    // Once shared_memory_ is false it never turns true again, so every later call returns a null
    // image.
    if (!shared_memory_ || pixels.isEmpty()) {
        return {};
    }
    // Share detaches any earlier segment, so an image returned by an earlier call must no longer
    // be drawn on.
    if (!Share(bytes)) {
        shared_memory_ = false; // a remote display, or no segments left: in requests from now on
        return {};
    }
    // The QImage does not own the segment, and its stride is exactly 4 bytes a pixel, which Put
    // checks to recognise it.
    return {shared_, pixels.width(), pixels.height(), qsizetype{4} * pixels.width(),
            QImage::Format_RGB32};
}

void X11Surface::Put(const QImage& image, QRect part) {
    // Clipping first means a part at x -10, 50 wide, on an image 30 wide becomes x 0, 30 wide.
    part &= image.rect();
    if (part.isEmpty()) {
        return;
    }
    // Drawn in the segment, unless a copy of the image was drawn on since.
    if (segment_ == 0 || image.constBits() != shared_ ||
        image.bytesPerLine() != qsizetype{4} * image.width()) {
        PutInRequests(image, part);
        return;
    }
    // Only one pending sequence is tracked, so the previous put's reply is collected before it is
    // replaced below.
    WaitForServer();
    // The source rectangle and the window position are the same part; send_event 0 asks for no
    // completion event, the wait being the GetInputFocus below.
    xcb_shm_put_image(
        connection_, window_, gc_, static_cast<std::uint16_t>(image.width()),
        static_cast<std::uint16_t>(image.height()), static_cast<std::uint16_t>(part.left()),
        static_cast<std::uint16_t>(part.top()), static_cast<std::uint16_t>(part.width()),
        static_cast<std::uint16_t>(part.height()), static_cast<std::int16_t>(part.left()),
        static_cast<std::int16_t>(part.top()), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_, 0);
    // The server handles requests in order, so the reply to this request proves that it has
    // finished reading the segment for the put.
    pending_ = xcb_get_input_focus(connection_).sequence;
    xcb_flush(connection_);
}

bool X11Surface::Share(std::size_t bytes) {
    Unshare();
    // A new private segment, readable and writable only by this user.
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        return false;
    }
    void* mapped = shmat(id, nullptr, 0);
    // shmat signals failure with (void*)-1, not null; the unused segment is removed at once.
    if (mapped == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const std::uint32_t segment = xcb_generate_id(connection_);
    const Reply<xcb_generic_error_t> error(
        xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment, id, 1)));
    // Marked for removal once attached: it goes when both sides let go, even if we are killed.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        shmdt(mapped);
        return false;
    }
    // The state is set only after success, so after a failure segment_ stays 0 and Put sends
    // requests.
    segment_ = segment;
    shared_ = static_cast<uchar*>(mapped);
    shared_bytes_ = bytes;
    return true;
}

void X11Surface::Unshare() {
    if (segment_ == 0) {
        return;
    }
    // The server must have finished reading before the segment is detached and unmapped.
    WaitForServer();
    xcb_shm_detach(connection_, segment_);
    shmdt(shared_);
    segment_ = 0;
    shared_ = nullptr;
    shared_bytes_ = 0;
}

void X11Surface::WaitForServer() {
    if (pending_) {
        // Blocks until the reply arrives; the reply is freed unread, since only its arrival
        // matters.
        const Reply<xcb_get_input_focus_reply_t> done(xcb_get_input_focus_reply(
            connection_, xcb_get_input_focus_cookie_t{*pending_}, nullptr));
        pending_.reset();
    }
}

void X11Surface::PutInRequests(const QImage& image, QRect part) {
    const auto line = static_cast<std::size_t>(part.width()) * 4;
    // With 262076 bytes a request and a part 800 pixels wide (3200 bytes a line), 81 lines go in
    // each request; max keeps at least one line even if one line exceeds the limit.
    const int per_request = std::max(1, static_cast<int>(request_bytes_ / line));
    for (int top = part.top(); top <= part.bottom(); top += per_request) {
        // The last request may carry fewer lines: a part 200 lines tall goes as 81, 81 and 38.
        const int count = std::min(per_request, part.bottom() + 1 - top);
        const uchar* data = image.constScanLine(top) + std::ptrdiff_t{4} * part.left();
        // The lines of a narrower part are not contiguous in the image, so they are packed end to
        // end in packed_; a full-width part is sent straight from the image.
        if (part.width() != image.width()) {
            packed_.resize(line * static_cast<std::size_t>(count));
            for (int y = 0; y < count; ++y) {
                std::copy_n(image.constScanLine(top + y) + std::ptrdiff_t{4} * part.left(), line,
                            packed_.data() + line * static_cast<std::size_t>(y));
            }
            data = packed_.data();
        }
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_,
                      static_cast<std::uint16_t>(part.width()), static_cast<std::uint16_t>(count),
                      static_cast<std::int16_t>(part.left()), static_cast<std::int16_t>(top), 0,
                      depth_, static_cast<std::uint32_t>(line * static_cast<std::size_t>(count)),
                      data);
    }
    // One flush after all the requests sends them together.
    xcb_flush(connection_);
}

} // namespace ui::qt
