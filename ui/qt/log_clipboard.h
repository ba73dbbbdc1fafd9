#pragma once
// What the log offers on the clipboard and as X11's primary selection: plain text, rendered only
// when something pastes it. A copy holds a compact copy of the selected text (a select-all of a
// full log copies its bytes, not ten times as many characters, and stays what was selected
// however the log goes on); the primary selection holds no copy at all, only the selection,
// followed through later changes, and reads the box when asked.

#include <QMimeData>

#include <functional>

namespace ui::qt {

class LogClipboardData final : public QMimeData {
  public:
    explicit LogClipboardData(std::function<QString()> render);
    QStringList formats() const override;
    bool hasFormat(const QString& mime_type) const override;

  protected:
    QVariant retrieveData(const QString& mime_type, QMetaType type) const override;

  private:
    std::function<QString()> render_;
};

} // namespace ui::qt
