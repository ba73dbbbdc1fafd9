// On X11 the log view hands its pixels to the viewport's window itself, past Qt's backing
// store. Here on a private X server: what the window holds must be the box drawn from scratch,
// after a stream has scrolled it, a selection and an edit, and after the window was covered.
// Run twice: with the server's shared memory, and (--without-shared-memory) with a server that
// offers none, as a remote display does, so the pixels travel in the requests.

#include "ui/qt/log_canvas.h"
#include "ui/qt/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool with_shared_memory = true;

bool ServerOffersSharedMemory() {
    xcb_connection_t* connection =
        qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const char name[] = "MIT-SHM";
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
        connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr);
    const bool present = reply != nullptr && reply->present != 0;
    std::free(reply);
    return present;
}

// The window's pixels, as a QImage of the same layout the view hands over.
QImage WindowPixels(QWidget* widget) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const auto window = static_cast<xcb_window_t>(widget->winId());
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          static_cast<std::uint16_t>(widget->width()),
                                          static_cast<std::uint16_t>(widget->height()), ~0U),
                            nullptr);
    if (reply == nullptr) {
        return {};
    }
    const QImage image(xcb_get_image_data(reply), widget->width(), widget->height(),
                       QImage::Format_RGB32);
    QImage copy = image.copy();
    std::free(reply);
    return copy;
}

QImage Fresh(ui::qt::LogView& view) {
    ui::qt::LogCanvas canvas;
    canvas.SetLook(view.font(), view.palette(), view.box().metrics());
    console_log::Damage everything;
    everything.everything = true;
    canvas.Apply(view.box(), everything, view.viewport()->size(), 1);
    return canvas.image();
}

// Colours compared without the byte X leaves unused.
bool SamePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (qRgb(qRed(a.pixel(x, y)), qGreen(a.pixel(x, y)), qBlue(a.pixel(x, y))) !=
                qRgb(qRed(b.pixel(x, y)), qGreen(b.pixel(x, y)), qBlue(b.pixel(x, y)))) {
                return false;
            }
        }
    }
    return true;
}

void Settle(ui::qt::LogView& view) {
    view.ShowChangesNow();
    QApplication::sync();
    QTest::qWait(50);
}

TEST(X11LogViewTest, TheWindowHoldsTheBoxAsDrawnFromScratch) {
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
    ASSERT_EQ(ServerOffersSharedMemory(), with_shared_memory);
    ui::qt::LogView view;
    view.resize(451, 110);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    console_log::LogBox& box = view.box();

    for (int i = 0; i < 40; ++i) {
        box.append("01 03 " + std::to_string(10 + i) + " 00 00 01 84 0A\r\n");
        if (i % 3 == 0) {
            Settle(view);
        }
    }
    Settle(view);
    // Still drawn by the view itself, not by Qt.
    EXPECT_TRUE(view.viewport()->testAttribute(Qt::WA_PaintOnScreen));
    EXPECT_TRUE(SamePixels(WindowPixels(view.viewport()), Fresh(view))) << "after a stream";

    box.Select(box.Content().Length() - 70, box.Content().Length() - 12);
    box.Type(u"typed");
    Settle(view);
    EXPECT_TRUE(SamePixels(WindowPixels(view.viewport()), Fresh(view))) << "after an edit";

    // Covered and shown again: X forgets the pixels, the view puts them back.
    QWidget cover;
    cover.setGeometry(view.geometry());
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    cover.hide();
    QTest::qWait(100);
    Settle(view);
    EXPECT_TRUE(SamePixels(WindowPixels(view.viewport()), Fresh(view))) << "after an expose";
}

// Each selection step offers the primary selection, which X11 programs paste with the middle
// button: it is rendered when someone asks for it, never copied at each step (a step on a full log
// copied the whole of it), and it still gives what was selected after a line came.
TEST(X11LogViewTest, ThePrimarySelectionIsRenderedWhenAskedFor) {
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    ui::qt::LogView view;
    view.resize(451, 110);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    console_log::LogBox& box = view.box();
    for (int i = 0; i < 200'000; ++i) {
        box.append("01 02 03 04 05 06 07 08 \r\n");
    }
    view.ShowChangesNow();
    const std::string text = box.text();

    const auto heap = [] { return static_cast<double>(mallinfo2().uordblks); };
    const double before = heap();
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    const double grown = heap() - before;
    EXPECT_LT(grown, 0.1 * static_cast<double>(box.Content().MemoryUsed()))
        << "the selection was copied: " << grown << " bytes";

    // Everything but the last line end. (Compared whole: a diff of two such texts takes more
    // memory than the machine has.)
    const std::string selected = text.substr(0, text.size() - 2);
    const auto primary = [] {
        return QGuiApplication::clipboard()->text(QClipboard::Selection).toStdString();
    };
    EXPECT_TRUE(primary() == selected);
    box.append("FF \r\n"); // the caret goes to the end, the selection with it
    EXPECT_TRUE(primary() == selected) << "after a line came";
}

// A private X server for the program's lifetime.
class PrivateDisplay {
  public:
    explicit PrivateDisplay(bool shared_memory) {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) {
            return;
        }
        server_ = fork();
        if (server_ == 0) {
            // The server goes with this program and holds nothing of it open (its output, a
            // lock): whatever waits for those to close must not wait for the server.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            dup2(pipe_ends[1], 3);
            close_range(4, ~0U, 0);
            if (shared_memory) {
                execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten",
                       "tcp", static_cast<char*>(nullptr));
            } else {
                execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten",
                       "tcp", "-extension", "MIT-SHM", static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        close(pipe_ends[1]);
        // The server writes its display number, then a newline, when it is ready.
        std::string number;
        char c = 0;
        while (read(pipe_ends[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(pipe_ends[0]);
        if (c == '\n' && !number.empty()) {
            display_ = ":" + number;
        }
    }
    ~PrivateDisplay() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const std::string& name() const { return display_; }

  private:
    pid_t server_ = -1;
    std::string display_;
};

} // namespace

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        with_shared_memory &= std::string(argv[i]) != "--without-shared-memory";
    }
    const PrivateDisplay display(with_shared_memory);
    if (display.name().empty()) {
        std::fputs("Xvfb did not start\n", stderr);
        return 1;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const int failed = [&] {
        QApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }();
    return failed;
}
