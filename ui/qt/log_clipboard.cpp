#include "ui/qt/log_clipboard.h"

#include <utility>

namespace ui::qt {

namespace {

const QString kPlainText = QStringLiteral("text/plain");

} // namespace

LogClipboardData::LogClipboardData(std::shared_ptr<const console_log::LogText> text)
    : text_(std::move(text)) {}

QStringList LogClipboardData::formats() const {
    return {kPlainText};
}

bool LogClipboardData::hasFormat(const QString& mime_type) const {
    return mime_type == kPlainText;
}

QVariant LogClipboardData::retrieveData(const QString& mime_type, QMetaType) const {
    if (mime_type != kPlainText) {
        return {};
    }
    QString text(static_cast<qsizetype>(text_->Length()), Qt::Uninitialized);
    text_->WriteUtf16(reinterpret_cast<char16_t*>(text.data()));
    return text;
}

} // namespace ui::qt
