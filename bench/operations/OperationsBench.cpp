// zentorra-opsbench SRC DST WORKDIR [--repeat N]: runs the view model's long operations on large
// trees with a 10 ms heartbeat timer on the UI thread, and reports for each the longest gap
// between heartbeats and its seconds against the same engine call made without the view model.
//
// SRC and DST are folders (`zentorra-bench gen` makes them); WORKDIR receives the snapshot files
// and logs. Per round: scan SRC, load DST's snapshot as the destination, compare, save the source,
// export the diff log. The engine calls run with no event loop, the operations through the model.
//
// Then a stalled-mount round: Scan, Run Comparison, Load and Save each name a path inside a mount
// whose every request takes 5 s (stallfs), with the heartbeat's longest gap beside the idle
// round's. Last a scan of SRC through a mirror whose every request waits 5 ms (delayfs), cancelled
// after 3 s: its longest gap and how long it took to end after Cancel. Both need the test helper
// that mounts stallfs and delayfs; a build without it skips them.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorotask.h>

#ifdef ZENTORRA_HAVE_STALLED_MOUNT
#include "StalledMount.h"
#endif

#include "Engine/Comparison.h"
#include "Engine/TreeScan.h"
#include "Models/CsvWriter.h"
#include "Models/SnapshotFile.h"
#include "Platform/FileSaving.h"
#include "app/Foundation/PoolTask.h"
#include "app/Foundation/WorkPool.h"
#include "app/ViewModels/FlatDiffCollection.h"
#include "app/ViewModels/MainWindowViewModel.h"
#include "app/ViewModels/TopLevelServices.h"

namespace {

using namespace zentorra;
using namespace zentorra::app;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Answers every save picker with one fixed path.
class FixedSavePicker final : public TopLevelServices {
 public:
  explicit FixedSavePicker(std::string path) : path_(std::move(path)) { SetMainTopLevel(this); }
  ~FixedSavePicker() override { SetMainTopLevel(nullptr); }
  QCoro::Task<std::vector<StorageItem>> OpenFolderPickerAsync(FolderPickerOptions) override { co_return {}; }
  QCoro::Task<std::vector<StorageItem>> OpenFilePickerAsync(OpenFilePickerOptions) override { co_return {}; }
  QCoro::Task<std::optional<StorageItem>> SaveFilePickerAsync(SaveFilePickerOptions) override {
    StorageItem item;
    item.LocalPath = path_;
    co_return item;
  }
  bool HasClipboard() const override { return false; }
  QCoro::Task<> SetClipboardTextAsync(std::string) override { co_return; }

 private:
  std::string path_;
};

struct Figures {
  std::vector<double> Engine, EngineOnPool, Model, Gap;
  int LongGaps = 0;  // heartbeat gaps over 50 ms, all rounds
};

struct Heartbeat {
  double Seconds = 0;
  double LongestGap = 0;
  int LongGaps = 0;
};

// Runs one operation through the model on the event loop; returns its seconds and the longest
// time the UI thread went without a heartbeat (from the start to the first beat and from the last
// beat to the end included).
Heartbeat RunWithHeartbeat(const std::function<QCoro::Task<>()>& operation) {
  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  heartbeat.setInterval(10);
  Clock::time_point last = Clock::now();
  Heartbeat result;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    const double gap = std::chrono::duration<double>(now - last).count();
    result.LongestGap = std::max(result.LongestGap, gap);
    if (gap > 0.050) ++result.LongGaps;
    last = now;
  });
  heartbeat.start();
  const Clock::time_point start = Clock::now();
  last = start;
  QCoro::waitFor(operation());
  result.Seconds = SecondsSince(start);
  result.LongestGap = std::max(result.LongestGap, SecondsSince(last));
  heartbeat.stop();
  return result;
}

void Record(Figures& figures, const Heartbeat& beat) {
  figures.Model.push_back(beat.Seconds);
  figures.Gap.push_back(beat.LongestGap);
  figures.LongGaps += beat.LongGaps;
}

// The engine call alone (no event loop), on this thread and on a pool thread, and the operation
// through the model, in either order. The pool thread shows what running off the UI thread costs
// by itself: glibc gives each thread its own heap, which grows in small steps.
void Measure(Figures& figures, bool modelFirst, const std::function<void()>& engine,
             const std::function<QCoro::Task<>()>& operation) {
  const auto runEngine = [&] {
    auto start = Clock::now();
    engine();
    figures.Engine.push_back(SecondsSince(start));
    start = Clock::now();
    QtConcurrent::run(&WorkPool(), engine).waitForFinished();
    figures.EngineOnPool.push_back(SecondsSince(start));
  };
  if (!modelFirst) runEngine();
  Record(figures, RunWithHeartbeat(operation));
  if (modelFirst) runEngine();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void WriteDiffLogDirectly(const AclNode& source, const AclNode& dest, const std::string& sourcePath,
                          const std::string& destPath, const std::string& file) {
  const std::atomic<bool> unused{false};
  std::vector<FlatDiffItemViewModelPtr> rows;
  CollectDiffsAsFlatList(source, sourcePath, destPath, rows, true, false, false, unused);
  CollectDiffsAsFlatList(dest, sourcePath, destPath, rows, false, true, false, unused);
  (void)platform::SaveFile(file, [&](ByteSink& out) {
    CsvWriter csv(out);
    csv.WriteLine("header");
    for (const auto& row : rows)
      csv.WriteRecord({{"File", CsvText::Word},
                       {row->PathTargetBadge(), CsvText::Word},
                       {row->RelativePath(), CsvText::Name},
                       {row->AbsolutePath(), CsvText::Name},
                       {row->StatusIcon(), CsvText::Word},
                       {row->DiffDetail(), CsvText::Message}});
    csv.Flush();
  });
}

#ifdef ZENTORRA_HAVE_STALLED_MOUNT
// Every operation that names a path inside a stalled mount, each on a fresh mount that a thread of
// its own takes down once one stall has surely passed (the requests still waiting then fail at
// once, and the operation ends in its error text). A stalled call on the UI thread would show as
// a gap of the whole stall. Returns false, with the reason printed, where no mount can be made.
bool MeasureStalledMount(const std::string& snapshot, double idleGap) {
  using namespace std::chrono_literals;
  constexpr auto kStall = 5s;
  MainWindowViewModel model;
  QCoro::waitFor(model.LoadDataAsync(snapshot));  // Run Comparison and Save need a source tree
  using test::StalledMount;
  const std::pair<const char*, std::function<QCoro::Task<>(const StalledMount&)>> operations[] = {
      {"scan",
       [&](const StalledMount& mount) {
         model.SetSourceFolderPath(mount.Folder());
         return model.ScanSourceAsync();
       }},
      {"compare",
       [&](const StalledMount& mount) {
         model.SetDestFolderPath(mount.Folder());
         return model.CompareAsync();
       }},
      {"load", [&](const StalledMount& mount) { return model.LoadDestDataAsync(mount.File()); }},
      {"save", [&](const StalledMount& mount) { return model.SaveDataAsync(mount.Folder() / "saved.json.gz"); }},
  };
  std::printf("\nstalled mount (every request takes %lld s; taken down after %lld s)\n",
              static_cast<long long>(kStall.count()), static_cast<long long>((kStall + 1s).count()));
  std::printf("%-9s %12s %12s %7s  %s\n", "operation", "longest gap", "idle gap", "ratio", "status at the end");
  for (const auto& [name, start] : operations) {
    StalledMount mount(kStall);
    if (!mount.Available()) {
      std::printf("skipped: %s\n", mount.UnavailableReason().c_str());
      return false;
    }
    std::thread takeDown([&mount, stall = kStall] {
      std::this_thread::sleep_for(stall + 1s);
      mount.Unmount();
    });
    const Heartbeat beat = RunWithHeartbeat([&] { return start(mount); });
    takeDown.join();
    std::printf("%-9s %9.1f ms %9.1f ms %7.2f  %s\n", name, beat.LongestGap * 1000, idleGap * 1000,
                beat.LongestGap / idleGap, model.StatusMessage().c_str());
  }
  return true;
}

// A scan of the source through a mirror whose every request waits 5 ms, so the scan grows to
// hundreds of readers, then Cancel after a few seconds: the longest heartbeat gap while they read,
// and how long the scan took to end after Cancel.
void MeasureSlowShareScan(const std::string& source, double idleGap) {
  using namespace std::chrono_literals;
  constexpr auto kDelay = 5ms;
  constexpr auto kCancelAfter = 3s;
  test::StalledMount mirror(source, kDelay);
  if (!mirror.Available()) {
    std::printf("\nslow share: skipped: %s\n", mirror.UnavailableReason().c_str());
    return;
  }
  MainWindowViewModel model;
  model.SetSourceFolderPath(mirror.Root().string());
  Clock::time_point cancelled{};
  QTimer::singleShot(kCancelAfter, [&] {
    cancelled = Clock::now();
    model.Cancel();
  });
  const Heartbeat beat = RunWithHeartbeat([&] { return model.ScanSourceAsync(); });
  const double afterCancel = cancelled == Clock::time_point{} ? 0 : SecondsSince(cancelled);
  std::printf("\nslow share (every request waits %lld ms; Cancel after %lld s)\n",
              static_cast<long long>(kDelay.count()), static_cast<long long>(kCancelAfter.count()));
  std::printf("longest gap %.1f ms (idle %.1f ms), %d gaps over 50 ms, the operation ended %.3f s after Cancel: %s\n",
              beat.LongestGap * 1000, idleGap * 1000, beat.LongGaps, afterCancel, model.StatusMessage().c_str());
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: zentorra-opsbench SRC DST WORKDIR [--repeat N]\n");
    return 2;
  }
  const std::string src = argv[1], dst = argv[2], work = argv[3];
  const int repeat = argc >= 6 && std::string(argv[4]) == "--repeat" ? std::max(1, std::atoi(argv[5])) : 3;
  QCoreApplication app(argc, argv);
  const std::string destSnapshot = work + "/dest.json.gz";
  const std::string sourceSnapshot = work + "/source.json.gz";
  const std::string diffLog = work + "/diff.csv";
  FixedSavePicker picker(diffLog);

  // The destination snapshot that both sides load.
  AclNodePtr dest = BuildDataTreeFast(dst, {}, {}, nullptr);
  SaveSnapshot(*dest, destSnapshot);
  dest.reset();

  Figures idle;
  Figures scan, load, compare, save, exportLog;
  // One model for every round, as in the program: from the second round on, the scan and the load
  // replace a tree of a million nodes.
  MainWindowViewModel model;
  model.SetSourceFolderPath(src);
  for (int round = 0; round < repeat; ++round) {
    std::fprintf(stderr, "round %d\n", round + 1);
    // The machine's own noise in this round: the UI thread idle while one pool thread sleeps.
    idle.Engine.push_back(3.0);
    idle.EngineOnPool.push_back(3.0);
    Record(idle, RunWithHeartbeat([]() -> QCoro::Task<> {
      auto sleep = [] { std::this_thread::sleep_for(std::chrono::seconds(3)); };
      co_await RunOnPool(std::move(sleep));
    }));

    // Odd rounds run the model first, so neither side always meets the warmer caches.
    const bool modelFirst = round % 2 == 1;
    // Trees the engine calls make are kept until the round ends: the model frees a replaced tree
    // on the pool, so no freeing may count against the engine either.
    std::vector<AclNodePtr> kept;
    Measure(scan, modelFirst, [&] { kept.push_back(BuildDataTreeFast(src, {}, {}, nullptr)); },
            [&] { return model.ScanSourceAsync(); });
    kept.clear();
    Measure(load, modelFirst, [&] { kept.push_back(LoadSnapshot(destSnapshot)); },
            [&] { return model.LoadDestDataAsync(destSnapshot); });
    Measure(compare, modelFirst,
            [&] {
              std::int32_t pairs = 0;
              CompareDataModels(*model.RootData(), *kept.back(), {}, {}, &pairs);
            },
            [&] { return model.CompareAsync(); });
    Measure(save, modelFirst, [&] { SaveSnapshot(*model.RootData(), sourceSnapshot); },
            [&] { return model.SaveDataAsync(sourceSnapshot); });
    Measure(exportLog, modelFirst,
            [&] { WriteDiffLogDirectly(*model.RootData(), *model.DestRootData(), src, "", diffLog); },
            [&] { return model.ExportDiffLogAsync(); });
    std::fprintf(stderr, "  status: %s\n", model.StatusMessage().c_str());
    for (const auto& [name, f] : {std::pair{"scan", &scan}, {"load", &load}, {"compare", &compare}, {"save", &save},
                                  {"diff log", &exportLog}})
      std::fprintf(stderr, "  %-8s engine %.3f  on pool %.3f  model %.3f  gap %.1f ms\n", name, f->Engine.back(),
                   f->EngineOnPool.back(), f->Model.back(), f->Gap.back() * 1000);
  }

  std::printf("%-9s %9s %9s %9s %7s %7s %12s %12s %7s\n", "operation", "engine s", "on pool", "model s",
              "ratio", "/pool", "longest gap", "worst gap", ">50 ms");
  const std::pair<const char*, Figures*> rows[] = {
      {"idle", &idle}, {"scan", &scan}, {"load", &load}, {"compare", &compare}, {"save", &save}, {"diff log", &exportLog}};
  for (const auto& [name, f] : rows) {
    const double engine = Median(f->Engine), onPool = Median(f->EngineOnPool), model = Median(f->Model);
    std::printf("%-9s %9.3f %9.3f %9.3f %7.3f %7.3f %9.1f ms %9.1f ms %7d\n", name, engine, onPool, model,
                model / engine, model / onPool, Median(f->Gap) * 1000,
                *std::max_element(f->Gap.begin(), f->Gap.end()) * 1000, f->LongGaps);
  }
  std::printf("(medians of %d rounds; gap: the longest time without a 10 ms heartbeat on the UI thread;\n"
              " idle: a pool thread sleeps 3 s, the machine's own scheduling noise)\n", repeat);

#ifdef ZENTORRA_HAVE_STALLED_MOUNT
  MeasureStalledMount(destSnapshot, Median(idle.Gap));
  MeasureSlowShareScan(src, Median(idle.Gap));
#else
  std::printf("\nstalled mount: skipped (built without the tests' stalled-mount helper)\n");
#endif
  return 0;
}
