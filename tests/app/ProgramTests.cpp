// The real program, started offscreen in a child process.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <csignal>
#include <utility>

#include <QFile>
#include <QProcess>
#include <QTest>

#include "AppTestSupport.h"
#include "StalledMount.h"

namespace {

// Whether the process's signal set named by `field` ("SigCgt", "SigIgn") holds `signal`.
bool HasSignal(qint64 pid, const char* field, int signal) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  const QByteArray prefix = QByteArray(field) + ':';
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(prefix))
      return (line.mid(prefix.size()).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

// The program installs its SIGTERM handler last: once the kernel lists it, all are in place.
bool CatchesTermination(qint64 pid) { return HasSignal(pid, "SigCgt", SIGTERM); }

// Starts the program at `path` offscreen.
void StartOffscreen(QProcess& program, const char* path, const QStringList& arguments) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(environment);
  program.start(QString::fromUtf8(path), arguments);
}

// A termination request, an interrupt from the terminal and a hang-up (the terminal closed, the ssh
// session dropped) each close the window as the user would, so saves finish and the exit code is 0.
TEST(Program, EachTerminationSignalClosesItsWindowAndEndsItWithExitCodeZero) {
  zentorra::app::testing::EnsureApplication();
  const std::pair<int, const char*> cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [signal, name] : cases) {
    SCOPED_TRACE(name);
    QProcess program;
    // Arguments that Qt itself would act on, were they passed on.
    StartOffscreen(program, ZENTORRA_PROGRAM_PATH,
                   {QStringLiteral("-platform"), QStringLiteral("nowhere"), QStringLiteral("--unknown")});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Until the program has its handler the signal would kill it, so wait for the kernel to list it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasSignal(program.processId(), "SigCgt", signal); }, 10000));
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), signal), 0);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  }
}

// Started under nohup, the program outlives its terminal, as asked.
TEST(Program, AHangUpIgnoredAtStartStaysIgnored) {
  zentorra::app::testing::EnsureApplication();
  QProcess program;
  program.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
  StartOffscreen(program, ZENTORRA_PROGRAM_PATH, {});
  ASSERT_TRUE(program.waitForStarted(10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return CatchesTermination(program.processId()); }, 10000));
  EXPECT_TRUE(HasSignal(program.processId(), "SigIgn", SIGHUP));
  EXPECT_FALSE(HasSignal(program.processId(), "SigCgt", SIGHUP));
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

// Starts the program with `folder` typed into the source box and Scan pressed (the scan probe),
// and waits until it says so.
void StartScanning(QProcess& program, const std::string& folder, bool closeItself) {
  QStringList arguments{QString::fromStdString(folder)};
  if (closeItself) arguments << QStringLiteral("close");
  StartOffscreen(program, ZENTORRA_SCAN_PROBE_PATH, arguments);
  ASSERT_TRUE(program.waitForStarted(10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return program.canReadLine(); }, 10000))
      << program.readAllStandardError().toStdString();
  ASSERT_EQ(program.readLine().trimmed(), "scanning");
}

// Waits, generously, for the program to end; kills it if it does not.
bool Ended(QProcess& program) {
  if (program.waitForFinished(30000)) return true;
  program.kill();
  program.waitForFinished(10000);
  return false;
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
    StartScanning(program, mount.Folder(), !bySignal);
    if (bySignal) program.terminate();
    // The program gives up on the stuck worker after a few seconds; the mount would answer only
    // after two minutes.
    EXPECT_TRUE(Ended(program)) << "the program waited for the stalled mount";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  }
}

// A scan that makes progress, slowly (every request to the mount takes a fifth of a second), is
// canceled when the window closes, rather than left to run on while nobody sees it.
TEST(Program, ClosingCancelsARunningScan) {
  zentorra::app::testing::EnsureApplication();
  zentorra::test::StalledMount mount(std::chrono::milliseconds(200));
  if (!mount.Available()) GTEST_SKIP() << mount.UnavailableReason();
  QProcess program;
  StartScanning(program, mount.Folder(), false);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        while (program.canReadLine())
          if (program.readLine().trimmed() == "status: Scanning source access rights...") return true;
        return false;
      },
      20000));
  program.terminate();  // closes the window as the user would
  EXPECT_TRUE(Ended(program));
  const QByteArray output = program.readAllStandardOutput();
  EXPECT_TRUE(output.contains("status: Scan canceled.\n")) << output.toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

}  // namespace
