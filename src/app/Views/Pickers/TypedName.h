#pragma once
// The one name a picker's name field holds, read as the user meant it: the text whole (a Linux name
// may hold a double quote), or the name inside the quotes when the whole text is one quoted name, as
// desktop pickers hand over a name they were given in quotes.

#include <QString>

namespace zentorra::app {

// `"snap"` → `snap`; `my "best" snap` and `"a" "b"` stay as typed; surrounding blanks go.
QString UnquotedName(const QString& typed);

// The typed name as a path: an absolute path as it stands, `~` and `~/…` in the home folder,
// anything else in `folder`. No file-system access.
QString TypedPath(const QString& folder, const QString& name);

// The path with `defaultSuffix` added as the dialog adds it: to a name without a dot. The caller
// adds it only to what is not a folder.
QString WithDefaultSuffix(const QString& path, const QString& defaultSuffix);

// Whether the last part of `path` is longer than a Linux file name may be (255 bytes in UTF-8).
bool NameTooLong(const QString& path);

// What a typed path names, found on the file system (the default suffix added to a name that is
// not a folder). Blocks while the file system does: never call it on the UI thread.
struct TypedItem {
  QString Path;
  bool Exists = false;
  bool IsDir = false;
};
TypedItem LookUpTypedItem(const QString& path, const QString& defaultSuffix);

}  // namespace zentorra::app
