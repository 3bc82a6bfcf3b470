/*
 * Turns a picker's typed name into one path and looks it up: UnquotedName and TypedPath only
 * rework text, and LookUpTypedItem alone asks the file system.
 */
#include "app/Views/Pickers/TypedName.h"

#include <climits>

#include <QDir>
#include <QFileInfo>

namespace zentorra::app {
namespace {

QString LastPart(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

}  // namespace

QString UnquotedName(const QString& typed) {
  const QString text = typed.trimmed();
  // Size above two keeps `""` as typed, and exactly two quotes keeps `"a" "b"` whole; anything
  // else comes back untrimmed.
  if (text.size() > 2 && text.front() == u'"' && text.back() == u'"' && text.count(u'"') == 2)
    return text.mid(1, text.size() - 2);
  return typed;
}

QString TypedPath(const QString& folder, const QString& name) {
  if (name == u'~') return QDir::homePath();
  if (name.startsWith(QStringLiteral("~/"))) return QDir::homePath() + name.mid(1);
  if (QDir::isAbsolutePath(name)) return name;
  return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString WithDefaultSuffix(const QString& path, const QString& defaultSuffix) {
  if (defaultSuffix.isEmpty() || LastPart(path).contains(u'.')) return path;
  return path + u'.' + defaultSuffix;
}

bool NameTooLong(const QString& path) { return LastPart(path).toUtf8().size() > NAME_MAX; }

TypedItem LookUpTypedItem(const QString& path, const QString& defaultSuffix) {
  TypedItem item;
  item.Path = path;
  // Folders are asked for before the suffix goes on: typed `docs` naming a folder stays `docs`,
  // not `docs.json.gz`.
  if (QFileInfo(path).isDir()) {
    item.Exists = item.IsDir = true;
    return item;
  }
  item.Path = WithDefaultSuffix(path, defaultSuffix);
  const QFileInfo info(item.Path);
  item.Exists = info.exists();
  item.IsDir = info.isDir();
  return item;
}

}  // namespace zentorra::app
