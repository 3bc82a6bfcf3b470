// Turns of saves and comparisons on trees, driven on the real event loop.

#include <gtest/gtest.h>

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include "AppTestSupport.h"
#include "SnapshotBuilder.h"
#include "Engine/OperationCanceled.h"
#include "app/ViewModels/TreeStatusGate.h"

namespace zentorra::app::testing {
namespace {

using Use = TreeStatusGate::Use;

// One save or comparison: takes its turn, notes that it has it, and keeps it until released.
class Holder {
 public:
  Holder(TreeStatusGate& gate, std::vector<const AclNode*> trees, Use use, std::string name,
         std::vector<std::string>& log, std::stop_token token = {})
      : task_(Hold(gate, std::move(trees), use, std::move(name), log, release_.future(), std::move(token))) {}
  // Ends the turn, waits for the holder to go, and lets the event loop resume whom that let in.
  void End() {
    release_.finish();
    WaitFor(std::move(task_));
    QCoreApplication::processEvents();
  }

 private:
  static QCoro::Task<> Hold(TreeStatusGate& gate, std::vector<const AclNode*> trees, Use use, std::string name,
                            std::vector<std::string>& log, QFuture<void> released, std::stop_token token) {
    try {
      const TreeStatusGate::Pass pass = co_await gate.Enter(std::move(trees), use, std::move(token));
      log.push_back(name);
      co_await released;
    } catch (const OperationCanceled&) {
      log.push_back(name + " canceled");
    }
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

// A comparison canceled while it waits for a save gives its turn up at once: it ends, and what
// waited behind it goes ahead, while the save still reads its tree.
TEST(TreeStatusGate, AStopEndsAWaitingTurnAndLetsTheTurnsBehindItIn) {
  EnsureApplication();
  const AclNodePtr a = MakeRoot("a"), b = MakeRoot("b");
  TreeStatusGate gate;
  std::vector<std::string> log;
  std::stop_source cancel;

  Holder saveA(gate, {a.get()}, Use::Saving, "save a", log);
  Holder compareAB(gate, {a.get(), b.get()}, Use::Comparing, "compare a b", log, cancel.get_token());
  Holder saveB(gate, {b.get()}, Use::Saving, "save b", log);  // waits for the earlier comparison
  EXPECT_EQ(log, (std::vector<std::string>{"save a"}));

  cancel.request_stop();
  QCoreApplication::processEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"save a", "compare a b canceled", "save b"}));
  compareAB.End();

  // A turn that would have to wait, asked for with a token already stopped, is refused at once.
  Holder late(gate, {b.get()}, Use::Comparing, "late compare b", log, cancel.get_token());
  QCoreApplication::processEvents();
  EXPECT_EQ(log.back(), "late compare b canceled");
  late.End();
  saveB.End();
  saveA.End();
}

}  // namespace
}  // namespace zentorra::app::testing
