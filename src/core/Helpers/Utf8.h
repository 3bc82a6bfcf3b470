#pragma once
// UTF-8 decoding shared by every place that compares or writes out a text.
//
// Linux file names are byte strings that need not be valid UTF-8. We keep the bytes (the scan must
// reach the real file) and read each ill-formed sequence as one U+FFFD, using the "maximal subpart"
// rule of the Unicode standard, so comparison, hashing and the snapshot writer all agree.

#include <cstddef>
#include <string>
#include <string_view>

namespace zentorra {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point that starts at text[pos] and advances pos past it. An ill-formed
// sequence yields U+FFFD and advances past its maximal subpart (at least one byte).
// Precondition: pos < text.size().
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) noexcept;

// Appends the UTF-8 form of a code point (a surrogate or a value above U+10FFFF becomes U+FFFD).
void AppendUtf8(std::string& out, char32_t codePoint);

// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text) noexcept;

// At most `count` bytes from the start of `text`, moved back to the start of a character (a
// character has at most three continuation bytes; a longer run is ill-formed and reads as U+FFFD
// wherever it is cut).
std::string_view Utf8Head(std::string_view text, std::size_t count) noexcept;
// At most `count` bytes from the end of `text`, moved forward to the start of a character.
std::string_view Utf8Tail(std::string_view text, std::size_t count) noexcept;

}  // namespace zentorra
