// The window against its definition: every control once, of its kind and style, in its place,
// with its caption; the frame; the start state; one page shown at a time.

#include "tests/win32/console_window.h"

#include <oleacc.h>

#include <gmock/gmock.h>

namespace win32_test {
namespace {

using ui::Container;
using ui::Kind;

// What a control's window must be for its kind: a class name, plus the style bits that `type_mask`
// selects, which must equal `type`.
struct Expected {
    const char* window_class;
    LONG_PTR type; // the low style bits that make the kind
    LONG_PTR type_mask;
};

// A mask of zero makes only the class count, as for labels and the tab control.
Expected ExpectedOf(Kind kind) {
    switch (kind) {
    case Kind::GroupBox:
        return {"Button", BS_GROUPBOX, BS_TYPEMASK};
    case Kind::LogBox:
        // The log must have a vertical scroll bar and no horizontal one.
        return {"RelayConsoleLog", WS_VSCROLL, WS_VSCROLL | WS_HSCROLL};
    case Kind::PreviewBox:
        // The preview must be a single-line, read-only edit that scrolls horizontally.
        return {"Edit", ES_READONLY | ES_AUTOHSCROLL, ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL};
    case Kind::Label:
        return {"Static", 0, 0};
    case Kind::PushButton:
        return {"Button", BS_PUSHBUTTON | BS_MULTILINE, BS_TYPEMASK | BS_MULTILINE};
    case Kind::CheckBox:
        return {"Button", BS_AUTOCHECKBOX, BS_TYPEMASK};
    case Kind::RadioButton:
        return {"Button", BS_AUTORADIOBUTTON, BS_TYPEMASK};
    case Kind::ComboBox:
        // The mask 0x3 takes the two low combo box style bits, which choose between simple,
        // drop-down and drop-down list.
        return {"ComboBox", CBS_DROPDOWN, 0x3};
    case Kind::TabControl:
        return {"SysTabControl32", 0, 0};
    case Kind::Timer:
        // Timers have no window, so the test skips them before asking for their kind.
        break;
    }
    return {"", 0, 0};
}

using WindowLayout = ConsoleWindow;

// At the window's DPI: 96 normally, 144 when script/test-windows runs it again so.
TEST_F(WindowLayout, EveryControlHasItsClassStylePlaceAndCaption) {
    EXPECT_EQ(front.dpi(), ui::win32::DpiOf(window()));
    for (const auto& def : ui::WindowDefinition().controls) {
        SCOPED_TRACE(def.name);
        if (def.kind == Kind::Timer) {
            // A timer must not be reachable as a control at all.
            EXPECT_THROW(front.control(def.name), std::out_of_range);
            continue;
        }
        const HWND w = Find(def.name);
        EXPECT_EQ(GetParent(w), window());
        const Expected expected = ExpectedOf(def.kind);
        EXPECT_EQ(ClassOf(w), expected.window_class);
        EXPECT_EQ(StyleOf(w) & expected.type_mask, expected.type);

        // The place is the definition's rectangle scaled to the front's DPI, compared edge by edge
        // so a failure names the edge.
        const RECT place = PlaceOf(def, front.dpi());
        const RECT r = RectInParent(w);
        EXPECT_EQ(r.left, place.left);
        EXPECT_EQ(r.top, place.top);
        EXPECT_EQ(r.right, place.right);
        if (def.kind != Kind::ComboBox) {
            EXPECT_EQ(r.bottom, place.bottom);
        } else {
            // Closed as tall as its font makes it.
            EXPECT_LT(r.bottom - r.top,
                      ui::win32::Scaled(ui::WindowDefinition().combo_open_height, front.dpi()));
            EXPECT_TRUE(StyleOf(w) & CBS_NOINTEGRALHEIGHT);
            // The box must already own its drop-down list window.
            EXPECT_NE(ComboInfo(w).hwndList, nullptr);
        }
        // A combo box's text is its selected item and a tab control has no caption, so neither is
        // compared with the definition's caption.
        if (def.kind != Kind::TabControl && def.kind != Kind::ComboBox) {
            EXPECT_EQ(Text(def.name), def.caption);
        }
        // Tab stops: what the user can operate, and a radio group once, at its first button.
        const bool first_radio = def.name == "汉化" || def.name == "单选框1";
        const bool stop = def.kind == Kind::PushButton || def.kind == Kind::CheckBox ||
                          def.kind == Kind::ComboBox || def.kind == Kind::LogBox ||
                          def.kind == Kind::PreviewBox || first_radio;
        EXPECT_EQ((StyleOf(w) & WS_TABSTOP) != 0, stop);
        if (def.kind == Kind::RadioButton) {
            EXPECT_EQ((StyleOf(w) & WS_GROUP) != 0, first_radio);
        }
    }
    const HWND tabs = Find("选择夹1");
    // The tab control must have exactly two pages, whose titles come from the definition in order.
    ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    for (int page = 0; page < 2; ++page) {
        wchar_t title[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = title;
        item.cchTextMax = 64;
        SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(page),
                     reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(ui::win32::Utf8(title), ui::WindowDefinition().page_titles[page]);
    }
}

// What a screen reader announces for each control, through MSAA: its caption, or the name the
// definition gives it (the label beside it, or what it shows); the log is text.
TEST_F(WindowLayout, AScreenReaderNamesEveryControl) {
    // Yields null when the window offers no accessible object, since `object` starts as null.
    const auto accessible = [](HWND w) {
        IAccessible* object = nullptr;
        AccessibleObjectFromWindow(w, OBJID_CLIENT, __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&object));
        return object;
    };
    // CHILDID_SELF asks about the control's object itself, not one of its children.
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    for (const auto& def : ui::WindowDefinition().controls) {
        if (def.kind == ui::Kind::Timer || def.kind == ui::Kind::TabControl) {
            continue;
        }
        IAccessible* control = accessible(Find(def.name));
        ASSERT_NE(control, nullptr) << def.name;
        BSTR name = nullptr;
        control->get_accName(self, &name);
        // A control with no name counts as an empty name.
        EXPECT_EQ(name != nullptr ? ui::win32::Utf8(name) : "", ui::AccessibleName(def))
            << def.name;
        // The name string and the object are freed after each control.
        SysFreeString(name);
        control->Release();
    }
    IAccessible* log = accessible(Find("编辑框_显示"));
    ASSERT_NE(log, nullptr);
    VARIANT role{};
    log->get_accRole(self, &role);
    // The log must be announced as text.
    EXPECT_EQ(role.lVal, ROLE_SYSTEM_TEXT);
    log->Release();
}

TEST_F(WindowLayout, FixedFrameWithoutCaptionOrMaximizeCentredAtItsOuterSize) {
    const LONG_PTR style = StyleOf(window());
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    // The title bar is there but its text is empty.
    EXPECT_EQ(ui::win32::WindowText(window()), "");

    RECT outer{};
    GetWindowRect(window(), &outer);
    // The outer size is 620 by 480 scaled to the DPI; at 144 that is 930 by 720.
    EXPECT_EQ(outer.right - outer.left, ui::win32::Scaled(620, front.dpi()));
    EXPECT_EQ(outer.bottom - outer.top, ui::win32::Scaled(480, front.dpi()));
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Comparing sums of edges instead of halves keeps rounding out; the difference of 1 allows for
    // an odd leftover, as when an odd-sized window sits in an even-sized work area.
    EXPECT_LE(std::abs((outer.left + outer.right) - (work.left + work.right)), 1);
    EXPECT_LE(std::abs((outer.top + outer.bottom) - (work.top + work.bottom)), 1);
}

// The topmost shown control at a control's centre is that control: nothing lies over it.
TEST_F(WindowLayout, NothingCoversAShownControlOnEitherPage) {
    for (int page : {0, 1}) {
        ClickTab(page);
        // The page must have changed before its controls are checked.
        ASSERT_EQ(Page(), page);
        for (const auto& def : ui::WindowDefinition().controls) {
            if (def.kind == Kind::Timer || def.kind == Kind::TabControl ||
                def.kind == Kind::GroupBox || (def.container == Container::Page0 && page != 0) ||
                (def.container == Container::Page1 && page != 1)) {
                continue;
            }
            SCOPED_TRACE(def.name + " on page " + std::to_string(page));
            const HWND w = Find(def.name);
            RECT r{};
            GetWindowRect(w, &r);
            POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            // ChildWindowFromPointEx takes a point in the parent's client coordinates.
            ScreenToClient(window(), &centre);
            const HWND hit = ChildWindowFromPointEx(window(), centre, CWP_SKIPINVISIBLE);
            // A hit on a window inside the control, such as a combo box's own edit, still counts
            // as the control.
            EXPECT_TRUE(hit == w || IsChild(w, hit)) << "covered by " << ClassOf(hit);
        }
    }
}

TEST_F(WindowLayout, ShowsOnePageAtATimeAndKeepsEveryStateAcrossPages) {
    // Every control on a page must be visible exactly when its page is shown, and the 汉化 button on
    // either page.
    const auto expect_page_shown = [this](int page) {
        EXPECT_EQ(Page(), page);
        for (const auto& def : ui::WindowDefinition().controls) {
            if (def.container == Container::Page0 || def.container == Container::Page1) {
                const bool on_shown =
                    def.container == (page == 0 ? Container::Page0 : Container::Page1);
                EXPECT_EQ(IsWindowVisible(Find(def.name)) != 0, on_shown) << def.name;
            }
        }
        EXPECT_TRUE(IsWindowVisible(Find("汉化")));
    };
    expect_page_shown(0);
    Click("通道3");
    Click("使能2");
    Click("单选框2");
    PickFromList("组合框_场景", 4);
    ClickTab(1);
    expect_page_shown(1);
    PickFromList("模块通道3", 7);
    // The snapshot is taken on page 1 after changes on both pages; going back to page 0 must leave
    // it unchanged.
    const auto before = Snapshot();
    ASSERT_EQ(front.ComboBox("模块通道3").selectedIndex(), 7);
    ClickTab(0);
    expect_page_shown(0);
    EXPECT_EQ(Snapshot(), before);
}

using StartState = ConsoleWindow;

TEST_F(StartState, ListsFilledFirstItemsSelectedPortsUnselectedPreviewsEmpty) {
    // Each of these lists starts on its first item, and its text shows that item.
    for (const char* name : {"组合框_波特率", "组合框_地址", "模块地址1", "模块通道8"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Selected(name), 0);
        EXPECT_EQ(Text(name), front.ComboBox(name).itemText(0));
    }
    EXPECT_EQ(Text("组合框_波特率"), "9600");
    EXPECT_EQ(front.ComboBox("组合框_地址").count(), 50);
    EXPECT_EQ(Text("模块地址1"), "scene");

    EXPECT_EQ(front.ComboBox("组合框_串口").count(), 2);
    EXPECT_EQ(front.ComboBox("组合框_串口").itemText(1), "COM7");
    // The port list holds two ports but starts with none selected and empty text.
    EXPECT_EQ(Selected("组合框_串口"), -1);
    EXPECT_EQ(Text("组合框_串口"), "");

    EXPECT_TRUE(Checked("单选框1"));
    EXPECT_FALSE(Checked("汉化"));
    EXPECT_EQ(Caption("按钮_场景"), "set");
    EXPECT_EQ(Text("编辑框_控制"), "");
    EXPECT_EQ(Text("编辑框_显示"), "");
    // The receive timer's period starts at zero.
    EXPECT_EQ(front.Timer("时钟_接收数据").period(), 0);
    EXPECT_EQ(Page(), 0);
}

} // namespace
} // namespace win32_test
