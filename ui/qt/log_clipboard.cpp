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
    QString text;
    text.reserve(static_cast<qsizetype>(text_->Length()));
    text_->ForEachLine([&text](std::u16string_view line, console_log::LineEnd end) {
        text.append(QStringView(line.data(), static_cast<qsizetype>(line.size())));
        text.append(end == console_log::LineEnd::CrLf ? u"\r\n"
                    : end == console_log::LineEnd::Lf ? u"\n"
                                                      : u"");
    });
    return text;
}

} // namespace ui::qt
