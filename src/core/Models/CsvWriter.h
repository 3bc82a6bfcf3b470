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

// Buffers lines and hands them to `out` in pieces of about 64 KiB, whatever the length of a value:
// a snapshot may hold a path of a gigabyte, and the log holds it whole without the writer holding
// it too. Bytes that are not well-formed UTF-8 become U+FFFD, so the file is valid UTF-8 whatever
// the file system's names hold.
class CsvWriter {
 public:
  explicit CsvWriter(ByteSink& out);  // writes the byte-order mark
  // A line written as it is (a header), then CR LF.
  void WriteLine(std::string_view text);
  // The fields, each in double quotes, separated by commas, then CR LF.
  void WriteRecord(std::initializer_list<CsvField> fields);

  // The same record a field at a time, for a value that exists only in parts (a path joined from
  // its folder and a relative part of any length): AddField starts the record's next field with a
  // first part, AppendToField adds a further part to the last field, EndRecord closes it and the
  // line. Each part is read as a text of its own, so cut a value between characters.
  void AddField(std::string_view firstPart = {}, CsvText kind = CsvText::Message);
  void AppendToField(std::string_view part);
  void EndRecord();

  // Hands what is buffered to the sink; call once at the end.
  void Flush();

 private:
  void AppendText(std::string_view text, bool doubleQuotes);
  void AppendBytes(std::string_view bytes);
  void FlushIfFull();

  ByteSink& out_;
  std::string buffer_;
  bool inRecord_ = false;  // a field of the current record is open
  CsvText fieldKind_ = CsvText::Message;
  bool fieldEmpty_ = true;  // nothing of the open field's text is written yet
};

}  // namespace zentorra
