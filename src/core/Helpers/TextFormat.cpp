/*
 * Fills numbered placeholders and writes integers with the number culture's symbols. FormatMessage
 * scans the pattern once, copying text up to each "{", then reading an index and an optional
 * ":N0". It hands integer arguments to AppendInteger or AppendIntegerGrouped, and both write the
 * minus sign and then the digits of the unsigned magnitude. Culture::Symbols is read once per call
 * and passed down, so one message never mixes separators. FormatInteger and FormatIntegerGrouped
 * wrap the same two appenders, and AbbreviatedText cuts long texts with Utf8Head and Utf8Tail.
 */
#include "Helpers/TextFormat.h"

#include <charconv>
#include <cstddef>

#include "Helpers/Culture.h"
#include "Helpers/Utf8.h"

namespace zentorra {
namespace {

// The magnitude as unsigned, so the most negative value has one too.
std::uint64_t Magnitude(std::int64_t value) noexcept {
  return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// Twenty-four bytes hold the twenty digits of the largest 64-bit unsigned value.
void AppendDigits(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendInteger(std::string& out, std::int64_t value, const Culture::NumberSymbols& symbols) {
  if (value < 0) out += symbols.MinusSign;
  AppendDigits(out, Magnitude(value));
}

void AppendIntegerGrouped(std::string& out, std::int64_t value, const Culture::NumberSymbols& symbols) {
  if (value < 0) out += symbols.MinusSign;
  std::string digits;
  AppendDigits(digits, Magnitude(value));

  // Group lengths from the right: the first group, then the secondary size for every other one.
  const std::size_t first = static_cast<std::size_t>(symbols.GroupSize > 0 ? symbols.GroupSize : 3);
  const std::size_t rest =
      static_cast<std::size_t>(symbols.SecondaryGroupSize > 0 ? symbols.SecondaryGroupSize : first);
  std::size_t lead = 0;  // digits before the first separator
  // The leftmost group gets what is left after the first group is split into secondary groups, or
  // a full secondary group when the split is even. For hi-IN (3, 2) and 1234567, 4 digits lie
  // above the first group, and 4 % 2 == 0, so lead is 2 and the text is 12,34,567. In en-US, 4 % 3
  // is 1, which gives 1,234,567.
  if (digits.size() > first) {
    const std::size_t above = digits.size() - first;
    lead = above % rest == 0 ? rest : above % rest;
  } else {
    lead = digits.size();
  }
  out.append(digits, 0, lead);
  for (std::size_t pos = lead; pos < digits.size();) {
    // Only the last group, the final `first` digits, takes the first size; lead was chosen so that
    // each earlier step ends on a group boundary.
    const std::size_t size = digits.size() - pos > first ? rest : first;
    out += symbols.GroupSeparator;
    out.append(digits, pos, size);
    pos += size;
  }
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

std::string FormatMessage(std::string_view pattern, std::initializer_list<FormatArg> args) {
  const Culture::NumberSymbols symbols = Culture::Symbols();
  const FormatArg* const argv = args.begin();
  std::string out;
  out.reserve(pattern.size() + 16);

  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const std::size_t open = pattern.find('{', pos);
    if (open == std::string_view::npos) {
      out.append(pattern, pos);
      break;
    }
    out.append(pattern, pos, open - pos);

    // "{" digits [":N0"] "}"; anything else, or an index without an argument, stays as written.
    std::size_t cursor = open + 1;
    std::size_t index = 0;
    std::size_t digitCount = 0;
    // Nine digits at most, so the index cannot overflow.
    while (cursor < pattern.size() && IsDigit(pattern[cursor]) && digitCount < 9) {
      index = index * 10 + static_cast<std::size_t>(pattern[cursor] - '0');
      ++cursor;
      ++digitCount;
    }
    bool grouped = false;
    if (pattern.substr(cursor, 3) == ":N0") {
      grouped = true;
      cursor += 3;
    }
    // On a malformed placeholder only the brace is copied and scanning resumes just after it. So
    // "{{0}" yields "{" followed by the filled "{0}", and "{5}" with two arguments stays as
    // written.
    if (digitCount == 0 || cursor >= pattern.size() || pattern[cursor] != '}' || index >= args.size()) {
      out += '{';
      pos = open + 1;
      continue;
    }

    const auto& value = argv[index].Value();
    if (const auto* text = std::get_if<std::string_view>(&value)) {
      out += *text;  // a text has no number format: ":N0" leaves it as it is
    } else if (grouped) {
      AppendIntegerGrouped(out, std::get<std::int64_t>(value), symbols);
    } else {
      AppendInteger(out, std::get<std::int64_t>(value), symbols);
    }
    pos = cursor + 1;
  }
  return out;
}

std::string FormatInteger(std::int64_t value) {
  std::string out;
  AppendInteger(out, value, Culture::Symbols());
  return out;
}

std::string FormatIntegerGrouped(std::int64_t value) {
  std::string out;
  AppendIntegerGrouped(out, value, Culture::Symbols());
  return out;
}

// The ellipsis takes three UTF-8 bytes, hence the reserve. With sideBytes 4, "abcdefghij" becomes
// "abcd…ghij", and a character that straddles a cut is dropped whole rather than split.
std::string AbbreviatedText(std::string_view text, std::size_t sideBytes) {
  if (text.size() <= 2 * sideBytes) return std::string(text);
  const std::string_view head = Utf8Head(text, sideBytes);
  const std::string_view tail = Utf8Tail(text, sideBytes);
  std::string shortened;
  shortened.reserve(head.size() + 3 + tail.size());
  shortened.append(head).append("\u2026").append(tail);
  return shortened;
}

}  // namespace zentorra
