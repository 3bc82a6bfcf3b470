#pragma once
// UTF-8 texts of the view models to Qt texts and back.

#include <string>
#include <string_view>

#include <QString>

namespace zentorra::app {

// Converts the whole text: a text from a snapshot that is drawn or shown as a label goes through
// BoundedText.h instead, which converts only what can be seen.
inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToStdString(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace zentorra::app
