#include "Helpers/FileHelper.h"

#include <unicode/uchar.h>

#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Helpers/Utf8.h"

namespace zentorra::FileHelper {
namespace {

constexpr std::string_view kUnknown = "Unknown";

// White space in the Unicode sense (tab, no-break space, ideographic space, ...), not only ASCII.
bool IsBlank(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();)
    if (!u_isUWhiteSpace(static_cast<UChar32>(DecodeUtf8(text, pos)))) return false;
  return true;
}

bool IsForbiddenInFileName(char c) noexcept {
  switch (c) {
    case '"': case '<': case '>': case '|': case ':': case '*': case '?': case '\\': case '/':
      return true;
    default:
      return static_cast<unsigned char>(c) < 0x20;
  }
}

// The last component of the absolute, lexically resolved form of path; "/" for the root.
// Nothing when the current folder is needed and cannot be read.
std::optional<std::string> LastComponent(std::string_view path) {
  std::string absolute;
  if (path.front() != '/') {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error) return std::nullopt;
    absolute = current.native();
    absolute += '/';
  }
  absolute += path;

  std::vector<std::string_view> components;
  const std::string_view whole(absolute);
  std::size_t start = 0;
  while (start <= whole.size()) {
    std::size_t end = whole.find('/', start);
    if (end == std::string_view::npos) end = whole.size();
    const std::string_view component = whole.substr(start, end - start);
    if (component == "..") {
      if (!components.empty()) components.pop_back();  // ".." of the root is the root
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }
  if (components.empty()) return std::string("/");
  return std::string(components.back());
}

}  // namespace

std::string GetSafeFolderName(std::optional<std::string_view> path) {
  try {
    if (!path || IsBlank(*path)) return std::string(kUnknown);
    // A Linux path cannot hold a NUL: such a text names no file.
    if (path->find('\0') != std::string_view::npos) return std::string(kUnknown);
    std::optional<std::string> name = LastComponent(*path);
    if (!name) return std::string(kUnknown);
    for (char& c : *name)
      if (IsForbiddenInFileName(c)) c = '_';
    return std::move(*name);
  } catch (const std::exception&) {
    return std::string(kUnknown);
  }
}

}  // namespace zentorra::FileHelper
