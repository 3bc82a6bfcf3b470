#pragma once
// The part of a failure message that is the program's own words rather than the system's, so that
// the window can show it in the UI language. The message itself stays whole and in English, as
// tests, logs and every other reader of it see it; this says which part the window replaces.

#include <cstddef>
#include <string>
#include <string_view>

namespace zentorra {

struct OwnWords {
  // The string table's key whose English text stands in the message; empty: the message holds
  // nothing of the program's own (the system's text, the path) and is shown as it is.
  std::string_view Key;
  std::string Argument;  // the value of the text's "{0}", where it has one
  std::size_t At = 0;    // where the English text begins in the message, in bytes
  std::size_t Length = 0;
};

}  // namespace zentorra
