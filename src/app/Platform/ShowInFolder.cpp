#include "app/Platform/ShowInFolder.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorodbus.h>
#include <qcoro/qcorofuture.h>

#include "app/Foundation/WorkPool.h"

namespace zentorra::app {
namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// A question to the bus itself.
QDBusMessage BusQuestion(const QString& method) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                        QStringLiteral("org.freedesktop.DBus"), method);
}

// The first value of a reply, or an invalid one for an error or an empty reply.
QVariant FirstValue(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().constFirst();
}

// Running now, or startable by the bus on the first call.
QCoro::Task<bool> FileManagerAvailable(QDBusConnection bus) {
  QDBusPendingCall running = bus.asyncCall(BusQuestion(QStringLiteral("NameHasOwner")) << kFileManagerService);
  const QDBusMessage runningReply = co_await running;
  if (FirstValue(runningReply).toBool()) co_return true;
  QDBusPendingCall activatable = bus.asyncCall(BusQuestion(QStringLiteral("ListActivatableNames")));
  const QDBusMessage activatableReply = co_await activatable;
  co_return FirstValue(activatableReply).toStringList().contains(kFileManagerService);
}

// The program's connection to the session bus. The first use connects, and the bus must answer
// before the connection is made, so that happens on the pool; a bus that hangs would hold one pool
// thread for each attempt, and enough clicks would fill the pool and queue scans and saves behind
// them. So there is one attempt, begun by the first call and awaited by every later one; once it has
// ended, its outcome is at hand at once.
QFuture<QDBusConnection> SessionBus() {
  static const QFuture<QDBusConnection> connection =
      QtConcurrent::run(&WorkPool(), [] { return QDBusConnection::sessionBus(); });
  return connection;
}

}  // namespace

QCoro::Task<> ShowItemInFolderAsync(std::string path) {
  const QString itemPath = QString::fromStdString(path);
  QDBusConnection bus = co_await SessionBus();
  bool fileManager = false;
  if (bus.isConnected()) fileManager = co_await FileManagerAvailable(bus);
  if (fileManager) {
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(itemPath).toString(QUrl::FullyEncoded)} << QString();
    // Sent without waiting for the answer: a file manager may take seconds to start, and what it
    // answers changes nothing.
    bus.send(call);
    co_return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(itemPath).absolutePath()));
}

}  // namespace zentorra::app
