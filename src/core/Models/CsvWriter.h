#pragma once
// The text of a CSV log: UTF-8 with a byte-order mark, every line ending in CR LF, every record
// field in double quotes.

#include <initializer_list>
#include <string>
#include <string_view>

#include "Platform/ByteStream.h"

namespace zentorra {

struct CsvField {
  std::string_view Value;
  // Whether a double quote inside the value is doubled; fixed words are written as they are.
  bool DoubleQuotes = true;
};

// Buffers lines and hands them to `out` in large pieces. Bytes that are not well-formed UTF-8
// become U+FFFD, so the file is valid UTF-8 whatever the file system's names hold.
class CsvWriter {
 public:
  explicit CsvWriter(ByteSink& out);  // writes the byte-order mark
  // A line written as it is (a header), then CR LF.
  void WriteLine(std::string_view text);
  // The fields, each in double quotes, separated by commas, then CR LF.
  void WriteRecord(std::initializer_list<CsvField> fields);
  // Hands what is buffered to the sink; call once at the end.
  void Flush();

 private:
  void AppendText(std::string_view text, bool doubleQuotes);
  void FlushIfFull();

  ByteSink& out_;
  std::string buffer_;
};

}  // namespace zentorra
