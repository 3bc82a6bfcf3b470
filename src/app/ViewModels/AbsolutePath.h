#pragma once
// Where a node of a snapshot lies under a root folder, in Linux form: the snapshot's "\" separators
// become "/", and a relative part that begins with a separator is rooted and stands alone.

#include <string>
#include <string_view>

namespace zentorra::app {

// Hands the absolute path of `relativePath` (a node's RelativePath; "." is the root itself) under
// `root` to `append` in parts, in order: the root, a "/", and the runs between separators with a
// "/" for each. A path may be of any length, and the diff log writes it without ever holding it
// whole. Every cut falls next to a "/", so no part splits a character.
template <typename AppendPart>
void ForEachAbsolutePathPart(std::string_view root, std::string_view relativePath, AppendPart&& append) {
  const std::string_view relative = relativePath == "." ? std::string_view() : relativePath;
  const bool rooted = !relative.empty() && (relative.front() == '\\' || relative.front() == '/');
  if (relative.empty() || (!root.empty() && !rooted)) {
    append(root);
    if (!relative.empty() && root.back() != '/') append(std::string_view("/"));
  }
  std::size_t start = 0;
  for (std::size_t at; (at = relative.find('\\', start)) != std::string_view::npos; start = at + 1) {
    append(relative.substr(start, at - start));
    append(std::string_view("/"));
  }
  append(relative.substr(start));
}

// The same path as one text.
inline std::string AbsolutePathOf(std::string_view root, std::string_view relativePath) {
  std::string path;
  path.reserve(root.size() + 1 + relativePath.size());
  ForEachAbsolutePathPart(root, relativePath, [&path](std::string_view part) { path.append(part); });
  return path;
}

}  // namespace zentorra::app
