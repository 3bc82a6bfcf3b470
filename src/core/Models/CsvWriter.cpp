/*
 * Builds CSV text in a bounded buffer and hands it to a ByteSink. Every text path goes through
 * AppendText, which copies valid UTF-8 in pieces or re-encodes it one code point at a time.
 * FlushIfFull then passes the buffer on once it reaches 64 KiB. AddField must open a field before
 * AppendToField extends it, and EndRecord closes the quotes. Flush must come last, or the buffered
 * tail is lost.
 */
#include "Models/CsvWriter.h"

#include <algorithm>

#include "Helpers/Utf8.h"

namespace zentorra {
namespace {
constexpr std::size_t kBufferSize = 64 * 1024;

bool StartsLikeFormula(std::string_view text) noexcept {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

}  // namespace

CsvWriter::CsvWriter(ByteSink& out) : out_(out) {
  // The extra room takes appends that pass the limit before FlushIfFull runs, without
  // reallocating.
  buffer_.reserve(kBufferSize + 4096);
  buffer_.append("\xEF\xBB\xBF");
}

void CsvWriter::WriteLine(std::string_view text) {
  AppendText(text, false);
  buffer_.append("\r\n");
  FlushIfFull();
}

void CsvWriter::WriteRecord(std::initializer_list<CsvField> fields) {
  for (const CsvField& field : fields) AddField(field.Value, field.Kind);
  EndRecord();
}

void CsvWriter::AddField(std::string_view firstPart, CsvText kind) {
  // A later field closes the previous quote and opens its own, so a and b give "a","b".
  if (inRecord_) buffer_.append("\",\"");
  else buffer_.push_back('"');
  inRecord_ = true;
  fieldKind_ = kind;
  fieldEmpty_ = true;
  AppendToField(firstPart);
}

// The apostrophe is decided by the field's first byte, in whichever part it comes.
void CsvWriter::AppendToField(std::string_view part) {
  if (part.empty()) return;
  // Only the first non-empty part can get the apostrophe: AddField("", Name) followed by
  // AppendToField("=x") writes '=x.
  if (fieldEmpty_ && fieldKind_ == CsvText::Name && StartsLikeFormula(part)) buffer_.push_back('\'');
  fieldEmpty_ = false;
  AppendText(part, fieldKind_ != CsvText::Word);
}

void CsvWriter::EndRecord() {
  if (inRecord_) buffer_.push_back('"');
  inRecord_ = false;
  buffer_.append("\r\n");
  FlushIfFull();
}

void CsvWriter::AppendText(std::string_view text, bool doubleQuotes) {
  if (IsValidUtf8(text)) {
    if (doubleQuotes) {
      // Each quote is copied with its segment and then once more, so a"b becomes a""b.
      for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos; text.remove_prefix(quote + 1)) {
        AppendBytes(text.substr(0, quote + 1));
        buffer_.push_back('"');
      }
    }
    AppendBytes(text);
    return;
  }
  // Ill-formed text is re-encoded per code point, with a flush check after each one.
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t codePoint = DecodeUtf8(text, pos);
    if (codePoint == U'"' && doubleQuotes) buffer_.push_back('"');
    AppendUtf8(buffer_, codePoint);
    FlushIfFull();
  }
}

// A long value passes through the buffer a piece at a time: the buffer never grows past its size.
void CsvWriter::AppendBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    FlushIfFull();
    // The FlushIfFull just before leaves the buffer below kBufferSize, so the piece is never zero.
    const std::size_t piece = std::min(bytes.size(), kBufferSize - buffer_.size());
    buffer_.append(bytes.substr(0, piece));
    bytes.remove_prefix(piece);
  }
  FlushIfFull();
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
