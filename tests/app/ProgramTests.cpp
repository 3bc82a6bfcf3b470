// The real program, started offscreen in a child process.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <QFile>
#include <QProcess>
#include <QTest>

#include "AppTestSupport.h"
#include "StalledMount.h"

namespace {

bool CatchesTermination(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
  }
  return false;
}

TEST(Program, ClosingItsWindowEndsItWithExitCodeZeroWhateverItsArguments) {
  zentorra::app::testing::EnsureApplication();
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(environment);
  // Arguments that Qt itself would act on, were they passed on.
  program.start(QStringLiteral(ZENTORRA_PROGRAM_PATH), {QStringLiteral("-platform"), QStringLiteral("nowhere"),
                                                        QStringLiteral("--unknown")});
  ASSERT_TRUE(program.waitForStarted(10000));
  // Until the program has its handler a signal would kill it, so wait for the kernel to list it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return CatchesTermination(program.processId()); }, 10000));
  ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
  // The termination signal closes the window as the user would.
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

// A scan waits on a mount whose server stopped answering (its folder check is stuck in the
// kernel): closing the window, or a termination signal, must still end the process soon, with 0.
TEST(Program, EndsSoonAfterClosingWhileAScanWaitsOnAStalledMount) {
  zentorra::app::testing::EnsureApplication();
  zentorra::test::StalledMount mount(std::chrono::minutes(2));
  if (!mount.Available()) GTEST_SKIP() << mount.UnavailableReason();
  for (const bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "termination signal" : "window closed");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    QStringList arguments{QString::fromStdString(mount.Folder().string())};
    if (!bySignal) arguments << QStringLiteral("close");
    program.start(QStringLiteral(ZENTORRA_SCAN_PROBE_PATH), arguments);
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.canReadLine(); }, 10000))
        << program.readAllStandardError().toStdString();
    ASSERT_EQ(program.readLine().trimmed(), "scanning");
    if (bySignal) program.terminate();
    // Generous: the program gives up on the stuck worker after a few seconds; the mount would
    // answer only after two minutes.
    const bool ended = program.waitForFinished(30000);
    if (!ended) program.kill();
    EXPECT_TRUE(ended) << "the program waited for the stalled mount";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    program.waitForFinished(10000);
  }
}

}  // namespace
