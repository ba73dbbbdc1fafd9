/*
 * Offers plain text as the only format and makes it on request by calling the stored function, so
 * nothing is rendered until something pastes; any other type gives an empty variant.
 */
#include "ui/qt/log_clipboard.h"

#include <utility>

namespace ui::qt {

namespace {

const QString kPlainText = QStringLiteral("text/plain");

} // namespace

LogClipboardData::LogClipboardData(std::function<QString()> render) : render_(std::move(render)) {}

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
    return render_();
}

} // namespace ui::qt
