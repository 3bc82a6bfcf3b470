#pragma once
// File-name texts made from user-chosen paths. Stateless; safe on any thread.

#include <optional>
#include <string>
#include <string_view>

namespace zentorra::FileHelper {

// The name of the folder a path names, fit to be part of a suggested file name:
// - absent, empty or white space only: "Unknown";
// - the path made absolute against the current folder, "." and ".." resolved by the text alone
//   (no symbolic link is followed, the path need not exist), trailing separators ignored; the
//   last component is the name, and the root "/" is its own name;
// - each character that file names on Windows may not hold (the double quote, < > | : * ? \ /
//   and U+0000 to U+001F) becomes "_", so "/" gives "_";
// - any failure (an embedded NUL, an unknown current folder): "Unknown".
// No trimming and no length limit. Bytes that are not UTF-8 are kept.
std::string GetSafeFolderName(std::optional<std::string_view> path);

}  // namespace zentorra::FileHelper
