// Turns of saves and comparisons on trees, driven on the real event loop.

#include <gtest/gtest.h>

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include "AppTestSupport.h"
#include "SnapshotBuilder.h"
#include "app/ViewModels/TreeStatusGate.h"

namespace zentorra::app::testing {
namespace {

using Use = TreeStatusGate::Use;

// One save or comparison: takes its turn, notes that it has it, and keeps it until released.
class Holder {
 public:
  Holder(TreeStatusGate& gate, std::vector<const AclNode*> trees, Use use, std::string name,
         std::vector<std::string>& log)
      : task_(Hold(gate, std::move(trees), use, std::move(name), log, release_.future())) {}
  // Ends the turn, waits for the holder to go, and lets the event loop resume whom that let in.
  void End() {
    release_.finish();
    WaitFor(std::move(task_));
    QCoreApplication::processEvents();
  }

 private:
  static QCoro::Task<> Hold(TreeStatusGate& gate, std::vector<const AclNode*> trees, Use use, std::string name,
                            std::vector<std::string>& log, QFuture<void> released) {
    const TreeStatusGate::Pass pass = co_await gate.Enter(std::move(trees), use);
    log.push_back(name);
    co_await released;
  }

  QPromise<void> release_ = [] {
    QPromise<void> promise;
    promise.start();
    return promise;
  }();
  QCoro::Task<> task_;
};

TEST(TreeStatusGate, SavesAndComparisonsOfATreeTakeTurnsInTheOrderTheyAsked) {
  EnsureApplication();
  const AclNodePtr a = MakeRoot("a"), b = MakeRoot("b"), c = MakeRoot("c");
  TreeStatusGate gate;
  std::vector<std::string> log;

  Holder saveA(gate, {a.get()}, Use::Saving, "save a", log);
  Holder otherSaveA(gate, {a.get()}, Use::Saving, "second save a", log);  // saves share a tree
  Holder compareAB(gate, {a.get(), b.get()}, Use::Comparing, "compare a b", log);
  Holder saveB(gate, {b.get()}, Use::Saving, "save b", log);  // b is free, but an earlier turn waits for it
  Holder compareC(gate, {c.get()}, Use::Comparing, "compare c", log);  // nothing in its way
  EXPECT_EQ(log, (std::vector<std::string>{"save a", "second save a", "compare c"}));

  saveA.End();
  EXPECT_EQ(log.size(), 3u);  // the second save still reads a
  otherSaveA.End();
  EXPECT_EQ(log, (std::vector<std::string>{"save a", "second save a", "compare c", "compare a b"}));
  compareAB.End();
  EXPECT_EQ(log.back(), "save b");
  saveB.End();
  compareC.End();
}

}  // namespace
}  // namespace zentorra::app::testing
