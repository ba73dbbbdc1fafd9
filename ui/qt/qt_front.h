/*
 * Declares the Qt front, which builds the window from a WindowLayout. It is both the Front that
 * console start-up drives and the ControlLookup that the console uses to reach controls by name.
 * Calls go in this order: BuildWindow, then Connect for each row, then Show and Run. The widgets
 * belong to window_ through Qt's parent chain. The maps hold raw QObject pointers into that tree
 * and owning adapters keyed by control name.
 */
#pragma once
// The Linux front: the window built from the definition with Qt Widgets.

#include "ui/front.h"
#include "ui/qt/qt_controls.h"

#include <QButtonGroup>
#include <QTabWidget>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

namespace ui::qt {

class QtFront final : public Front, public ControlLookup {
  public:
    QtFront();
    ~QtFront() override;

    void BuildWindow(const WindowLayout& definition) override;
    // Returns the front itself, so the references it hands out stay valid only as long as the
    // front lives.
    ControlLookup& Controls() override { return *this; }
    controls::MessageBox& Messages() override { return messages_; }
    void Connect(const ControlDef& control, std::function<void()> handler) override;
    void Show() override;
    int Run() override;

    controls::PushButton& PushButton(const std::string& name) override;
    controls::CheckBox& CheckBox(const std::string& name) override;
    controls::RadioButton& RadioButton(const std::string& name) override;
    controls::ComboBox& ComboBox(const std::string& name) override;
    controls::EditBox& EditBox(const std::string& name) override;
    controls::Timer& Timer(const std::string& name) override;

    // Null until BuildWindow has run.
    QWidget* window() const { return window_.get(); }

  private:
    QWidget* Parent(Container container) const;
    // One per kind of control: creates it in its container and keeps its adapter by name.
    QWidget* AddWidget(const ControlDef& def, const WindowLayout& definition);
    QWidget* AddTabControl(const WindowLayout& definition, QWidget* parent);
    QWidget* AddLogBox(const ControlDef& def, QWidget* parent);
    QWidget* AddPreviewBox(const ControlDef& def, QWidget* parent);
    QWidget* AddPushButton(const ControlDef& def, QWidget* parent);
    QWidget* AddCheckBox(const ControlDef& def, QWidget* parent);
    QWidget* AddRadioButton(const ControlDef& def, QWidget* parent);
    QWidget* AddComboBox(const ControlDef& def, const WindowLayout& definition, QWidget* parent);
    QObject* AddTimer(const ControlDef& def);
    void ShowPage(int page);

    // Declared first so it is destroyed last, after the adapters in the maps below that point into
    // its widgets.
    std::unique_ptr<QWidget> window_;
    QWidget* group_box_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    // Each row's Qt object by control name, read by Connect and ShowPage.
    std::map<std::string, QObject*> objects_;
    // Only ShowPage reads this, to find the page rows.
    std::map<std::string, Container> containers_;
    // One exclusive group per container, created with the container's first radio button.
    std::map<Container, QButtonGroup*> radio_groups_;
    std::map<std::string, std::unique_ptr<controls::PushButton>> buttons_;
    std::map<std::string, std::unique_ptr<controls::CheckBox>> check_boxes_;
    std::map<std::string, std::unique_ptr<controls::RadioButton>> radio_buttons_;
    std::map<std::string, std::unique_ptr<controls::ComboBox>> combo_boxes_;
    std::map<std::string, std::unique_ptr<controls::EditBox>> edit_boxes_;
    std::map<std::string, std::unique_ptr<controls::Timer>> timers_;
    QtMessageBox messages_;
    // The definition's outer size, frame included; Show derives the client size from it.
    QSize outer_size_;
};

} // namespace ui::qt
