#include "Models/CsvWriter.h"

#include "Helpers/Utf8.h"

namespace zentorra {
namespace {
constexpr std::size_t kBufferSize = 64 * 1024;

bool StartsLikeFormula(std::string_view text) noexcept {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

}  // namespace

CsvWriter::CsvWriter(ByteSink& out) : out_(out) {
  buffer_.reserve(kBufferSize + 4096);
  buffer_.append("\xEF\xBB\xBF");
}

void CsvWriter::WriteLine(std::string_view text) {
  AppendText(text, false);
  buffer_.append("\r\n");
  FlushIfFull();
}

void CsvWriter::WriteRecord(std::initializer_list<CsvField> fields) {
  bool first = true;
  for (const CsvField& field : fields) {
    if (!first) buffer_.push_back(',');
    first = false;
    buffer_.push_back('"');
    if (field.Kind == CsvText::Name && StartsLikeFormula(field.Value)) buffer_.push_back('\'');
    AppendText(field.Value, field.Kind != CsvText::Word);
    buffer_.push_back('"');
  }
  buffer_.append("\r\n");
  FlushIfFull();
}

void CsvWriter::AppendText(std::string_view text, bool doubleQuotes) {
  if (IsValidUtf8(text)) {
    if (!doubleQuotes || text.find('"') == std::string_view::npos) {
      buffer_.append(text);
      return;
    }
    for (char c : text) {
      if (c == '"') buffer_.push_back('"');
      buffer_.push_back(c);
    }
    return;
  }
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t codePoint = DecodeUtf8(text, pos);
    if (codePoint == U'"' && doubleQuotes) buffer_.push_back('"');
    AppendUtf8(buffer_, codePoint);
  }
}

void CsvWriter::FlushIfFull() {
  if (buffer_.size() >= kBufferSize) Flush();
}

void CsvWriter::Flush() {
  if (buffer_.empty()) return;
  out_.Write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

}  // namespace zentorra
