// The model's reader/writer turn, driven on the real event loop.

#include <gtest/gtest.h>

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include "AppTestSupport.h"
#include "Engine/OperationCanceled.h"
#include "app/Foundation/ReadWriteTurn.h"

namespace zentorra::app::testing {
namespace {

enum class Use { Reading, Writing };

// One holder of the turn: takes it, notes that it has it, and keeps it until released.
class Holder {
 public:
  Holder(ReadWriteTurn& turn, Use use, std::string name, std::vector<std::string>& log, std::stop_token token = {})
      : task_(Hold(turn, use, std::move(name), log, release_.future(), std::move(token))) {}
  // Ends the turn, waits for the holder to go, and lets the event loop resume whom that let in.
  void End() {
    release_.finish();
    WaitFor(std::move(task_));
    QCoreApplication::processEvents();
  }

 private:
  static QCoro::Task<> Hold(ReadWriteTurn& turn, Use use, std::string name, std::vector<std::string>& log,
                            QFuture<void> released, std::stop_token token) {
    try {
      const auto take = [&] { return use == Use::Writing ? turn.Write(token) : turn.Read(token); };
      const ReadWriteTurn::Pass pass = co_await take();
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

TEST(ReadWriteTurn, ReadersShareWritersGoAloneFirstComeFirstServed) {
  EnsureApplication();
  ReadWriteTurn turn;
  std::vector<std::string> log;

  Holder save(turn, Use::Reading, "save", log);
  Holder otherSave(turn, Use::Reading, "second save", log);  // readers share
  Holder compare(turn, Use::Writing, "compare", log);
  Holder lateSave(turn, Use::Reading, "late save", log);  // waits behind the earlier writer
  Holder secondCompare(turn, Use::Writing, "second compare", log);
  EXPECT_EQ(log, (std::vector<std::string>{"save", "second save"}));

  save.End();
  EXPECT_EQ(log.size(), 2u);  // the second save still reads
  otherSave.End();
  EXPECT_EQ(log.back(), "compare");
  compare.End();
  EXPECT_EQ(log.back(), "late save");
  lateSave.End();
  EXPECT_EQ(log.back(), "second compare");  // two writers never at once
  secondCompare.End();
  EXPECT_EQ(log, (std::vector<std::string>{"save", "second save", "compare", "late save", "second compare"}));
}

// A writer stopped while it waits gives its turn up at once: it ends, and what waited behind it goes
// ahead, while the earlier holder still has the turn.
TEST(ReadWriteTurn, AStopEndsAWaitingTurnAndLetsTheTurnsBehindItIn) {
  EnsureApplication();
  ReadWriteTurn turn;
  std::vector<std::string> log;
  std::stop_source cancel;

  Holder save(turn, Use::Reading, "save", log);
  Holder compare(turn, Use::Writing, "compare", log, cancel.get_token());
  Holder secondSave(turn, Use::Reading, "second save", log);  // waits for the earlier writer
  EXPECT_EQ(log, (std::vector<std::string>{"save"}));

  cancel.request_stop();
  QCoreApplication::processEvents();
  EXPECT_EQ(log, (std::vector<std::string>{"save", "compare canceled", "second save"}));
  compare.End();

  // A turn that would have to wait, asked for with a token already stopped, is refused at once.
  Holder late(turn, Use::Writing, "late compare", log, cancel.get_token());
  QCoreApplication::processEvents();
  EXPECT_EQ(log.back(), "late compare canceled");
  late.End();
  secondSave.End();
  save.End();
}

}  // namespace
}  // namespace zentorra::app::testing
