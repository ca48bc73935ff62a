#include "platform/text/case.h"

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

}  // namespace platform
