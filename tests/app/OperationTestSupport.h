#pragma once
// What the tests of the view model's operations share: small real trees, a record of the status
// texts, and a way to hold the program's pool so that an operation's pool task cannot start yet.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <iterator>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include "../core/TestSupport.h"
#include "AppTestSupport.h"
#include "app/Foundation/WorkPool.h"
#include "app/ViewModels/MainWindowViewModel.h"
#include "app/WorkAtExit.h"

namespace zentorra::app::testing {

using zentorra::test::FolderEntries;  // to find stray temporary files
using zentorra::test::TempFolder;

inline void MakeFolder(const std::string& path, mode_t mode = 0755) {
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) throw std::runtime_error("mkdir " + path);
  ::chmod(path.c_str(), mode);  // the umask must not decide what the trees compare
}

inline void MakeFile(const std::string& path, std::string_view content = {}, mode_t mode = 0644) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("create " + path);
  if (!content.empty() && ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
    throw std::runtime_error("write " + path);
  ::close(fd);
  ::chmod(path.c_str(), mode);
}

// `folders` subfolders of `root` holding `filesPerFolder` empty files each:
// folders * (filesPerFolder + 1) items below the root.
inline void MakeWideTree(const std::string& root, int folders, int filesPerFolder) {
  MakeFolder(root);
  for (int f = 0; f < folders; ++f) {
    const std::string folder = root + "/d" + std::to_string(f);
    MakeFolder(folder);
    for (int i = 0; i < filesPerFolder; ++i) MakeFile(folder + "/f" + std::to_string(i));
  }
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string text(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

// Records, while it lives, the name of every property that changes and the values that the
// status line and the progress bar take.
class ModelRecorder {
 public:
  explicit ModelRecorder(MainWindowViewModel& model) : model_(model) {
    using Names = MainWindowViewModel::Names;
    id_ = model.SubscribePropertyChanges([this](PropertyPhase phase, PropertyName name) {
      if (phase != PropertyPhase::Changed) return;
      Changes.emplace_back(name);
      if (name == Names::StatusMessage) Statuses.push_back(model_.StatusMessage());
      if (name == Names::ProgressValue) ProgressValues.push_back(model_.ProgressValue());
      if (name == Names::IsProgressIndeterminate) Indeterminate.push_back(model_.IsProgressIndeterminate());
    });
  }
  ~ModelRecorder() { model_.UnsubscribePropertyChanges(id_); }
  std::vector<std::string> Statuses;
  std::vector<std::string> Changes;
  std::vector<double> ProgressValues;
  std::vector<bool> Indeterminate;

 private:
  MainWindowViewModel& model_;
  SubscriptionId id_ = 0;
};

// Occupies every thread of the program's pool until released, so that a pool task started
// meanwhile waits in the queue: a Cancel made then reaches it before it begins.
class PoolHold {
 public:
  PoolHold() {
    for (int i = WorkPool().maxThreadCount(); i > 0; --i) Hold();
    for (auto& holder : holders_) holder->Started.wait();
  }
  ~PoolHold() { Release(); }
  PoolHold(const PoolHold&) = delete;
  PoolHold& operator=(const PoolHold&) = delete;

  // Lets the tasks queued so far run, one after another on one thread, and holds that thread
  // again right after them (the pool takes queued tasks in order): a path check that an operation
  // awaits before it starts its long work, say.
  void PassQueued() {
    Holder& next = Hold();
    for (auto& holder : holders_) {
      if (&*holder == &next || holder->Released) continue;
      holder->Released = true;
      holder->Go.count_down();
      break;
    }
    next.Started.wait();
  }

  void Release() {
    for (auto& holder : holders_) {
      if (holder->Released) continue;
      holder->Released = true;
      holder->Go.count_down();
    }
    for (auto& holder : holders_) holder->Done.waitForFinished();
  }

 private:
  struct Holder {
    std::latch Started{1};
    std::latch Go{1};
    bool Released = false;
    QFuture<void> Done;
  };

  Holder& Hold() {
    Holder& holder = *holders_.emplace_back(std::make_unique<Holder>());
    holder.Done = QtConcurrent::run(&WorkPool(), [&holder] {
      holder.Started.count_down();
      holder.Go.wait();
    });
    return holder;
  }

  std::vector<std::unique_ptr<Holder>> holders_;
};

// Makes writes beyond `bytes` fail as on a full disk (EFBIG), whoever runs the test.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

// The program's wait at its end, as the program runs it once its window has closed, on this test's
// event loop with the real clock: how it ended (true: every operation ended; false: it gave up on a
// save whose bytes stood still for `stallLimit`), or nothing when it has not ended in a minute.
inline std::optional<bool> RunExitRoad(MainWindowViewModel& model,
                                       std::chrono::milliseconds stallLimit = std::chrono::minutes(10)) {
  std::optional<bool> finished;
  WorkAtExit wait(model.Operations(), stallLimit, [&](bool ended) { finished = ended; });
  wait.Begin(WorkAtExit::Clock::now());
  const bool ended = QTest::qWaitFor(
      [&] {
        wait.Look(WorkAtExit::Clock::now());
        return finished.has_value();
      },
      60000);
  return ended ? finished : std::nullopt;
}

// Scans `folder` as the source through the model.
inline void ScanSource(MainWindowViewModel& model, const std::string& folder) {
  model.SetSourceFolderPath(folder);
  WaitFor(model.ScanSourceAsync());
}

}  // namespace zentorra::app::testing
