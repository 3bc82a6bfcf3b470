#pragma once
// The text of a CSV log: UTF-8 with a byte-order mark, every line ending in CR LF, every record
// field in double quotes.

#include <initializer_list>
#include <string>
#include <string_view>

#include "Platform/ByteStream.h"

namespace zentorra {

// What a field holds, which decides how its text is written.
enum class CsvText {
  Word,     // a fixed word of the program, written as it is
  Message,  // a text that may hold double quotes: each is doubled
  // A file name or path, which whoever may create files on a share can choose: as a message, and
  // an apostrophe goes first where the text begins with = + - @, a tab or a carriage return, so
  // a spreadsheet opening the log shows it as text instead of running it as a formula.
  Name,
};

struct CsvField {
  std::string_view Value;
  CsvText Kind = CsvText::Message;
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
