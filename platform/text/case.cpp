/*
 * Converts UTF-8 to Qt's UTF-16 strings, applies the case mapping there and converts back, so a
 * result can differ in byte length from its input.
 */
#include "platform/text/case.h"

#include <QList>
#include <QString>

namespace platform {

std::string to_upper(std::string_view utf8) {
    const QByteArray bytes =
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUpper().toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string to_lower(std::string_view utf8) {
    const QByteArray bytes =
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toLower().toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<std::string> first_alphanumeric_upper(std::string_view utf8) {
    // Works on whole code points, since a letter beyond U+FFFF takes two UTF-16 units and neither
    // half tests as a letter.
    const QList<uint> points =
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUcs4();
    for (uint point : points) {
        const char32_t c = point;
        // For "-ß1" the hyphen is skipped, "ß" returns "SS" and the digit is not reached.
        if (!QChar::isLetter(c) && !QChar::isDigit(c)) continue;
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUpper().toUtf8();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return std::nullopt;
}

}  // namespace platform
