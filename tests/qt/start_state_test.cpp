// What the user sees when the window opens, before touching anything.

#include "tests/qt/console_window.h"

#include <QScreen>

#include <gmock/gmock.h>

#include <cstdlib>
#include <vector>

namespace qt_test {
namespace {

using ::testing::ElementsAreArray;

// Reads every item's text in order as UTF-8 strings, so gmock can compare the box against a plain
// list.
std::vector<std::string> Items(const QComboBox* box) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(box->count()));
    for (int i = 0; i < box->count(); ++i) {
        out.push_back(box->itemText(i).toStdString());
    }
    return out;
}

// Appends "1" through "50" after the given head; for example, Numbers({"scene"}) gives 51 items,
// "scene" then "1" to "50".
std::vector<std::string> Numbers(std::vector<std::string> head) {
    for (int i = 1; i <= 50; ++i) {
        head.push_back(std::to_string(i));
    }
    return head;
}

// Pairs a combo box's object name with the exact items it must hold when the window opens.
struct FilledBox {
    std::string name;
    std::vector<std::string> items;
};

// The three baud boxes share one list of five rates, three boxes hold only numbers, and the loop
// adds a module-address box and a module-channel box for each k from 1 to 8, giving 7 + 16 = 23
// entries.
std::vector<FilledBox> FilledBoxes() {
    const std::vector<std::string> bauds{"9600", "19200", "38400", "57600", "115200"};
    std::vector<FilledBox> out{
        {"组合框_波特率", bauds},
        {"组合框_设置波特率", bauds},
        {"组合框_开关波特率", bauds},
        {"组合框_设置输入口", {"reset switch", "rocker switch", "report data"}},
        {"组合框_地址", Numbers({})},
        {"组合框_开关地址", Numbers({})},
        {"组合框_场景", Numbers({})},
    };
    for (int k = 1; k <= 8; ++k) {
        out.push_back({"模块地址" + std::to_string(k), Numbers({"scene"})});
        out.push_back({"模块通道" + std::to_string(k), Numbers({"Disabled"})});
    }
    return out;
}

using StartState = ConsoleWindow;

// Counts the ComboBox controls in the window definition; the +1 is the port list, so a combo box
// added there without an entry in FilledBoxes fails this assertion before any item is checked.
TEST_F(StartState, EveryComboBoxHoldsItsItemsWithTheFirstSelected) {
    const auto boxes = FilledBoxes();
    // Every combo box but the port list is one of these.
    int combo_boxes = 0;
    for (const auto& def : ui::WindowDefinition().controls) {
        combo_boxes += def.kind == ui::Kind::ComboBox ? 1 : 0;
    }
    ASSERT_EQ(boxes.size() + 1, static_cast<std::size_t>(combo_boxes));

    for (const auto& [name, items] : boxes) {
        // Names the box in every failure message inside this loop.
        SCOPED_TRACE(name);
        QComboBox* box = Combo(name);
        EXPECT_THAT(Items(box), ElementsAreArray(items));
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_EQ(box->currentText().toStdString(), items.front());
        // Checking the line edit as well as the index shows that the editable field displays the
        // first item, not just that the model selected it.
        EXPECT_EQ(box->lineEdit()->text().toStdString(), items.front());
    }
}

// Items are the port names from the fake port map, and each item's tool tip is its device path;
// index -1 and empty edit text mean no port is preselected.
TEST_F(StartState, PortListHoldsTheMappedPortsWithNothingSelected) {
    QComboBox* ports = Combo("组合框_串口");
    EXPECT_THAT(Items(ports), ElementsAreArray({"COM3", "COM7"}));
    EXPECT_EQ(ports->currentIndex(), -1);
    EXPECT_EQ(ports->lineEdit()->text(), "");
    EXPECT_EQ(ports->itemData(0, Qt::ToolTipRole).toString(), "/dev/ttyS0");
    EXPECT_EQ(ports->itemData(1, Qt::ToolTipRole).toString(), "/dev/pts/4");
}

// Expects all 16 channel buttons to read "off" with their enable boxes unchecked, and only the
// first of five radio buttons checked. The receive timer must be inactive with period 0, and the
// port closed with PortId -1.
TEST_F(StartState, ButtonsChecksPreviewsAndTimerAreAsDefined) {
    EXPECT_EQ(Caption("按钮_场景"), "set");
    EXPECT_EQ(Caption("按钮_开关端口"), "start");
    for (int n = 1; n <= 16; ++n) {
        EXPECT_EQ(Caption("通道" + std::to_string(n)), "Channel " + std::to_string(n) + " (off)");
        EXPECT_FALSE(Checked("使能" + std::to_string(n))) << n;
    }
    EXPECT_TRUE(Checked("单选框1"));
    for (int n = 2; n <= 5; ++n) {
        EXPECT_FALSE(Checked("单选框" + std::to_string(n))) << n;
    }
    EXPECT_FALSE(Checked("汉化"));
    EXPECT_EQ(Text("编辑框_控制"), "");
    EXPECT_EQ(Text("编辑框_场景"), "");
    EXPECT_EQ(Text("编辑框_显示"), "");
    EXPECT_FALSE(Find<QTimer>("时钟_接收数据")->isActive());
    EXPECT_EQ(front.Timer("时钟_接收数据").period(), 0);
    EXPECT_EQ(console->port().PortOpen, 0);
    EXPECT_EQ(console->port().PortId, -1);
}

TEST_F(StartState, WindowHasNoTitleNoMaximizeButtonAndAFixedSize) {
    EXPECT_EQ(window()->windowTitle(), "");
    const Qt::WindowFlags flags = window()->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    // Equal minimum and maximum sizes are what make the window's size fixed.
    EXPECT_EQ(window()->minimumSize(), window()->maximumSize());
}

TEST(StartStateWithoutPorts, AnUnreadablePortMapLeavesThePortListEmpty) {
    fakes::FakePcomm pcomm;
    fakes::FakePortMap port_map;
    // Resetting the fake map's values makes it unreadable; the port list must then stay empty and
    // unselected, while the address box still fills and selects index 0.
    port_map.values.reset();
    ui::qt::QtFront front;
    const auto console = ui::StartConsole(front, pcomm, port_map);
    auto* ports = front.window()->findChild<QComboBox*>("组合框_串口");
    ASSERT_NE(ports, nullptr);
    EXPECT_EQ(ports->count(), 0);
    EXPECT_EQ(ports->currentIndex(), -1);
    EXPECT_EQ(front.window()->findChild<QComboBox*>("组合框_地址")->currentIndex(), 0);
}

// The front's own Show, as the program calls it, on whatever platform Qt runs on: the window
// comes up centred with its size and an empty title. Run in a child process, so that a crash
// there fails this test alone.
TEST(StartStateShown, FrontShowsTheWindowWithAnEmptyTitle) {
    // The threadsafe style re-executes the test binary for the child instead of forking. The child
    // exits with 0 only when the window is visible, untitled, 620×480 in frame size and within 2
    // pixels (Manhattan) of the available screen's centre; a crash or any mismatch fails the test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fakes::FakePcomm pcomm;
            fakes::FakePortMap port_map;
            ui::qt::QtFront front;
            const auto console = ui::StartConsole(front, pcomm, port_map);
            front.Show();
            QWidget* window = front.window();
            const QPoint off_centre =
                window->frameGeometry().center() - window->screen()->availableGeometry().center();
            const bool ok = window->isVisible() && window->windowTitle().isEmpty() &&
                            window->frameGeometry().size() == QSize(620, 480) &&
                            off_centre.manhattanLength() <= 2;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace qt_test
