#pragma once

#include <QString>
#include <string>

namespace tarvex {

// The station's UTF-8 texts as Qt's, and back.
inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

inline std::string S(const QString& text) {
    return text.toStdString();
}

}  // namespace tarvex
