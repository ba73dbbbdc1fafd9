#pragma once
// What the log puts on the clipboard: a compact copy of the selected text, turned into text only
// when something pastes it. A select-all of a full log copies its bytes, not ten times as many
// characters, and the copy stays what was selected however the log goes on.

#include "log/log_text.h"

#include <QMimeData>

#include <memory>

namespace ui::qt {

class LogClipboardData final : public QMimeData {
  public:
    explicit LogClipboardData(std::shared_ptr<const console_log::LogText> text);
    QStringList formats() const override;
    bool hasFormat(const QString& mime_type) const override;

  protected:
    QVariant retrieveData(const QString& mime_type, QMetaType type) const override;

  private:
    std::shared_ptr<const console_log::LogText> text_;
};

} // namespace ui::qt
