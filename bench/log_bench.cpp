// The log's own costs in its real Qt view (451 x 110, as in the window), in this process:
//   - appending as a stream does (append and caret to end each 10 ms poll, a paint every period
//     of the view's pacing) with 10^3 and with 10^7 short lines in the log;
//   - wrapping again after a change of width (as a DPI change makes it) with 10^3 and 10^6 lines;
//   - the memory of 10^6 short lines;
//   - RSS after each cut once the budget is reached, for long and for short lines, and how many
//     received bytes the budget holds;
//   - with 10^3 lines and with a full log (the budget filled with 8-byte lines): a selection
//     step, Ctrl+A then Shift+Left, each offering X11's primary selection (run it on an X
//     display), and what a screen reader reads around an offset (the line there), medians.
// GUI-thread CPU per operation, wall time for the steps; RSS from /proc/self/statm. Each section
// runs in a process of its own, so that one section's memory never shows in another's RSS:
//   log_bench append | rewrap | memory | budget-long | budget-short | full

#include "bench/table.h"
#include "frame/hex_text.h"
#include "log/paint_pacer.h"
#include "ui/qt/log_view.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double RssBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Received lines as the poll appends them: random bytes as hex text and CR LF.
class Lines {
  public:
    explicit Lines(std::size_t bytes) : bytes_(bytes) {}
    std::string Next() {
        for (auto& b : buffer_) {
            b = static_cast<std::uint8_t>(random_());
        }
        return frame::ToHexText(buffer_) + "\r\n";
    }
    std::size_t bytes() const { return bytes_; }

  private:
    std::size_t bytes_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(bytes_);
    std::mt19937 random_{11};
};

class View {
  public:
    explicit View(std::size_t budget = console_log::LogText::kDefaultBudget)
        : view_(std::make_unique<ui::qt::LogView>(nullptr, budget)) {
        view_->resize(451, 110);
        view_->show();
        (void)QTest::qWaitForWindowExposed(view_.get(), 10000);
    }
    console_log::LogBox& box() { return view_->box(); }
    ui::qt::LogView& view() { return *view_; }

    void Fill(Lines& lines, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            box().append(lines.Next());
        }
        Settle();
    }
    void Settle() {
        view_->ShowChangesNow();
        QApplication::processEvents();
    }

    // CPU per line of `count` lines appended as a stream brings them.
    double AppendCost(Lines& lines, int count) {
        std::vector<std::string> texts;
        texts.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            texts.push_back(lines.Next());
        }
        constexpr int kLinesAPaint =
            console_log::PaintPacer::kPeriod / std::chrono::milliseconds(10);
        const double start = ThreadCpuSeconds();
        for (int i = 0; i < count; ++i) {
            box().append(texts[static_cast<std::size_t>(i)]);
            box().caretToEnd();
            if (i % kLinesAPaint == kLinesAPaint - 1) {
                Settle();
            }
        }
        Settle();
        return (ThreadCpuSeconds() - start) / count;
    }

    // CPU per change of width, the view painted after each.
    double RewrapCost(int changes) {
        const double start = ThreadCpuSeconds();
        for (int i = 0; i < changes; ++i) {
            view_->resize(i % 2 == 0 ? 300 : 451, 110);
            Settle();
        }
        return (ThreadCpuSeconds() - start) / changes;
    }

  private:
    std::unique_ptr<ui::qt::LogView> view_;
};

std::string Us(double seconds) {
    return bench::Fixed(seconds * 1e6, 1) + " us";
}

// Wall time of each of `count` runs of `step`, median.
template <typename Step> double MedianWallSeconds(int count, Step step) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step(i);
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return bench::Median(std::move(times));
}

// A selection step as the keyboard makes it: Ctrl+A, then Shift+Left, each shown.
double SelectionStep(View& view) {
    return MedianWallSeconds(100, [&view](int) {
        QTest::keyClick(&view.view(), Qt::Key_A, Qt::ControlModifier);
        view.Settle();
        QTest::keyClick(&view.view(), Qt::Key_Left, Qt::ShiftModifier);
        view.Settle();
    });
}

// The line at an offset, as a screen reader asks for it, at offsets spread over the log.
double LineAtOffset(View& view) {
    QAccessibleTextInterface* text =
        QAccessible::queryAccessibleInterface(&view.view())->textInterface();
    const int count = text->characterCount();
    return MedianWallSeconds(100, [&](int i) {
        int start = 0;
        int end = 0;
        text->textAtOffset(static_cast<int>(static_cast<double>(count) * (i + 0.5) / 100),
                           QAccessible::LineBoundary, &start, &end);
    });
}

// Streams lines into a log with the default budget until it has cut for a while; RSS is read
// after each cut.
void AfterTheMaximum(const std::string& what, std::size_t line_bytes) {
    View view;
    Lines lines(line_bytes);
    const double budget = static_cast<double>(view.box().Content().Budget());
    std::vector<double> rss_at_cuts;
    std::uint64_t cut = 0;
    std::uint64_t appended = 0;
    double held = 0;
    // Twice the budget's worth after the first cut.
    while (rss_at_cuts.empty() ||
           static_cast<double>(appended) * static_cast<double>(line_bytes) < 3 * budget) {
        view.box().append(lines.Next());
        ++appended;
        if (view.box().LinesCut() != cut) {
            cut = view.box().LinesCut();
            if (rss_at_cuts.empty()) {
                held = static_cast<double>(view.box().Content().LineCount() - 1) *
                       static_cast<double>(line_bytes);
            }
            rss_at_cuts.push_back(RssBytes());
        }
        if (appended % 1024 == 0) {
            view.Settle();
        }
    }
    double furthest = 0;
    for (const double rss : rss_at_cuts) {
        furthest = std::max(furthest, std::abs(rss / rss_at_cuts.front() - 1));
    }
    bench::Row("log at its budget, " + what + ": RSS after each of " +
                   std::to_string(rss_at_cuts.size()) + " cuts",
               bench::Fixed(rss_at_cuts.front() / (1 << 20), 0) +
                   " MiB after the first, the others within " + bench::Fixed(100 * furthest, 1) +
                   "%",
               "target within 5%; the budget held " + bench::Fixed(held, 0) + " received bytes (" +
                   std::to_string(view.box().Content().LineCount() - 1) + " lines)");
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const std::string section = argc > 1 ? argv[1] : "";
    constexpr std::size_t kShort = 8;
    constexpr std::size_t kLong = 920;

    if (section == "append") {
        // 10^7 lines of 8 bytes take 160 MB: a budget that holds them.
        constexpr std::size_t kRoomy = std::size_t{512} << 20;
        Lines lines(kShort);
        View small_log(kRoomy);
        small_log.Fill(lines, 1000);
        const double base = small_log.AppendCost(lines, 20000);
        View big_log(kRoomy);
        big_log.Fill(lines, 10'000'000);
        const double big = big_log.AppendCost(lines, 20000);
        bench::Row("log append, 8-byte line, 10^3 lines in the log", Us(base), "baseline");
        bench::Row("log append, 8-byte line, 10^7 lines in the log", Us(big),
                   bench::Fixed(big / base, 2) + "x baseline (target <= 1.5)");
    } else if (section == "rewrap") {
        Lines lines(kShort);
        View small_log;
        small_log.Fill(lines, 1000);
        const double base = small_log.RewrapCost(200);
        View big_log;
        big_log.Fill(lines, 1'000'000);
        const double big = big_log.RewrapCost(200);
        bench::Row("log wrapped again at a new width, 10^3 lines in the log", Us(base), "baseline");
        bench::Row("log wrapped again at a new width, 10^6 lines in the log", Us(big),
                   bench::Fixed(big / base, 2) + "x baseline (target <= 1.5)");
    } else if (section == "memory") {
        Lines lines(kShort);
        View log;
        log.Fill(lines, 1000);
        const double rss = RssBytes();
        const double used = static_cast<double>(log.box().Content().MemoryUsed());
        log.Fill(lines, 1'000'000);
        const double per_line_rss = (RssBytes() - rss) / 1e6;
        const double per_line =
            (static_cast<double>(log.box().Content().MemoryUsed()) - used) / 1e6;
        bench::Row("log memory, 10^6 8-byte lines appended to the view",
                   bench::Fixed(per_line_rss, 1) + " B of RSS per line",
                   bench::Fixed(per_line, 1) + " B per line in the log's blocks (target <= 32)");
    } else if (section == "budget-long") {
        AfterTheMaximum("920-byte lines", kLong);
    } else if (section == "budget-short") {
        AfterTheMaximum("8-byte lines", kShort);
    } else if (section == "full") {
        Lines lines(kShort);
        View small_log;
        small_log.Fill(lines, 1000);
        const double step = SelectionStep(small_log);
        const double read = LineAtOffset(small_log);
        View full_log;
        while (full_log.box().LinesCut() == 0) {
            full_log.Fill(lines, 1024);
        }
        const double full_step = SelectionStep(full_log);
        const double full_read = LineAtOffset(full_log);
        const std::string full = "a full log (" +
                                 std::to_string(full_log.box().Content().LineCount() - 1) +
                                 " 8-byte lines)";
        bench::Row("selection step, Ctrl+A then Shift+Left, 10^3 lines in the log", Us(step),
                   "baseline, median of 100");
        bench::Row("selection step, Ctrl+A then Shift+Left, " + full, Us(full_step),
                   bench::Fixed(full_step / step, 2) +
                       "x baseline, median of 100 (target < 1 ms, <= 1.5x)");
        bench::Row("the line at an offset for a screen reader, 10^3 lines in the log", Us(read),
                   "baseline, median of 100");
        bench::Row("the line at an offset for a screen reader, " + full, Us(full_read),
                   bench::Fixed(full_read / read, 2) +
                       "x baseline, median of 100 (target < 1 ms, <= 1.5x)");
    } else {
        std::fprintf(
            stderr,
            "usage: log_bench append | rewrap | memory | budget-long | budget-short | full\n");
        return 2;
    }
    return 0;
}
