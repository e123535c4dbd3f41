#pragma once

#include <QString>

#include <string_view>

// A text of the layers below the window (UTF-8) as Qt's text.
inline QString Utf8Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
