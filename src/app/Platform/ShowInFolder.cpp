#include "app/Platform/ShowInFolder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace zentorra::app {
namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// Running now, or startable by the bus on the first call.
bool FileManagerAvailable(QDBusConnection& bus) {
  QDBusConnectionInterface* daemon = bus.interface();
  if (!daemon) return false;
  if (daemon->isServiceRegistered(kFileManagerService).value()) return true;
  const QDBusReply<QStringList> activatable = daemon->call(QStringLiteral("ListActivatableNames"));
  return activatable.isValid() && activatable.value().contains(kFileManagerService);
}

}  // namespace

bool ShowItemInFolder(const std::string& path) {
  const QString itemPath = QString::fromStdString(path);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected() && FileManagerAvailable(bus)) {
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(itemPath).toString(QUrl::FullyEncoded)} << QString();
    // The call itself is sent without waiting for its answer: a file manager may take seconds to
    // start. (The two questions to the bus above do wait; the bus itself answers them.)
    return bus.send(call);
  }
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(itemPath).absolutePath()));
}

}  // namespace zentorra::app
