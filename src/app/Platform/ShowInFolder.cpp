#include "Platform/ShowInFolder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace zentorra::app {

bool ShowItemInFolder(const std::string& path) {
  const QString itemPath = QString::fromStdString(path);
  const QUrl itemUrl = QUrl::fromLocalFile(itemPath);

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{itemUrl.toString(QUrl::FullyEncoded)} << QString();
    // A short wait: the call only hands the request over, and a missing service answers at once.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
  }
  const QString folder = QFileInfo(itemPath).absolutePath();
  return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace zentorra::app
