/*
 * Tests the observable primitives. Sample exercises ObservableObject's equality rule and its
 * notification order with a string, a double and a shared pointer. Other tests check that a
 * listener can remove itself during a notification, that ObservableCollection reports each change
 * before and after it happens, and that AsyncRelayCommand blocks a second run while one is pending
 * and swallows a failing run's exception.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/Foundation/Command.h"
#include "app/Foundation/ObservableCollection.h"
#include "app/Foundation/ObservableObject.h"

#include <qcoro/qcorotimer.h>

namespace zentorra::app {
namespace {

// A model with one property of each kind the setter rule distinguishes.
class Sample final : public ObservableObject {
 public:
  std::string Text;
  double Number = 0;
  std::shared_ptr<int> Object;
  int SideEffects = 0;

  bool SetText(std::string v) { return SetProperty(Text, std::move(v), "Text"); }
  bool SetNumber(double v) { return SetProperty(Number, v, "Number"); }
  bool SetObject(std::shared_ptr<int> v) {
    // This passes a dependent name and a side-effect counter, so a test can see where the effect
    // runs among the four notifications.
    return SetProperty(Object, std::move(v), "Object", "HasObject", [this] { ++SideEffects; });
  }
};


// Strings compare case-sensitively, and two NaNs count as equal, which plain == would not give.
// Shared pointers compare by identity, so two separate ints both holding 1 still count as a
// change.
TEST(ObservableObject, ChangesOnlyForAValueThatDiffers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto shared = std::make_shared<int>(1);
  struct Case {
    const char* name;
    std::function<bool(Sample&)> first, second;
    bool secondChanges;
  };
  const Case cases[] = {
      {"same text", [](Sample& s) { return s.SetText("a"); }, [](Sample& s) { return s.SetText("a"); }, false},
      {"text differs in case", [](Sample& s) { return s.SetText("a"); }, [](Sample& s) { return s.SetText("A"); }, true},
      {"NaN twice", [=](Sample& s) { return s.SetNumber(nan); }, [=](Sample& s) { return s.SetNumber(nan); }, false},
      {"zero twice", [](Sample& s) { return s.SetNumber(0.5); }, [](Sample& s) { return s.SetNumber(0.5); }, false},
      {"NaN then number", [=](Sample& s) { return s.SetNumber(nan); }, [](Sample& s) { return s.SetNumber(1); }, true},
      {"same object", [=](Sample& s) { return s.SetObject(shared); }, [=](Sample& s) { return s.SetObject(shared); },
       false},
      {"equal but other object", [](Sample& s) { return s.SetObject(std::make_shared<int>(1)); },
       [](Sample& s) { return s.SetObject(std::make_shared<int>(1)); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sample sample;
    c.first(sample);
    int notifications = 0;
    // The listener is subscribed after the first set, so only the second call's notifications are
    // counted.
    sample.SubscribePropertyChanges([&](PropertyPhase, PropertyName) { ++notifications; });
    EXPECT_EQ(c.second(sample), c.secondChanges);
    EXPECT_EQ(notifications > 0, c.secondChanges);
  }
  // A new Sample starts at 0, so setting 0.0 must neither notify nor report a change.
  Sample zero;
  int notifications = 0;
  zero.SubscribePropertyChanges([&](PropertyPhase, PropertyName) { ++notifications; });
  zero.SetNumber(0.0);
  EXPECT_EQ(notifications, 0) << "0.0 after the initial 0 is no change";
}

TEST(ObservableObject, NotifiesChangingThenStoresThenSideEffectThenChanged) {
  Sample sample;
  std::vector<std::string> events;
  // Each event records whether Object is already stored and how many side effects have run, which
  // proves the order: both "changing", store, effect, both "changed".
  sample.SubscribePropertyChanges([&](PropertyPhase phase, PropertyName name) {
    events.push_back(std::string(phase == PropertyPhase::Changing ? "changing " : "changed ") + std::string(name) +
                     " stored=" + (sample.Object ? "yes" : "no") + " effects=" + std::to_string(sample.SideEffects));
  });
  sample.SetObject(std::make_shared<int>(7));
  const std::vector<std::string> expected = {
      "changing Object stored=no effects=0", "changing HasObject stored=no effects=0",
      "changed Object stored=yes effects=1", "changed HasObject stored=yes effects=1"};
  EXPECT_EQ(events, expected);
}

TEST(ObservableObject, ListenerMayUnsubscribeWhileBeingNotified) {
  Sample sample;
  int calls = 0;
  SubscriptionId id = 0;
  // Removing itself during "changing Text" also drops the "changed Text" of the same set, so one
  // call in total proves the removal takes effect at once.
  id = sample.SubscribePropertyChanges([&](PropertyPhase, PropertyName) {
    ++calls;
    sample.UnsubscribePropertyChanges(id);
  });
  sample.SetText("x");
  sample.SetText("y");
  EXPECT_EQ(calls, 1);
}

TEST(ObservableCollection, ReportsEachChangeBeforeAndAfter) {
  ObservableCollection<int> list;
  std::vector<std::string> events;
  list.Subscribe([&](PropertyPhase phase, const CollectionChangeEvent& e) {
    // Each event is encoded as phase:kind:first index:count. The count seen with phase 0 is the
    // old size, for example 0 before the first Add and 1 after it. Add and Insert share kind 0,
    // RemoveAt(1) is kind 1 at index 1, and Clear is kind 2 at index 0.
    events.push_back(std::to_string(static_cast<int>(phase)) + ":" + std::to_string(static_cast<int>(e.Kind)) + ":" +
                     std::to_string(e.First) + ":" + std::to_string(list.Count()));
  });
  list.Add(std::make_shared<int>(1));
  list.Insert(0, std::make_shared<int>(0));
  list.RemoveAt(1);
  list.Clear();
  const std::vector<std::string> expected = {"0:0:0:0", "1:0:0:1", "0:0:0:1", "1:0:0:2",
                                             "0:1:1:2", "1:1:1:1", "0:2:0:1", "1:2:0:0"};
  EXPECT_EQ(events, expected);
}

TEST(AsyncRelayCommand, CannotExecuteWhileItsRunIsPendingAndSaysWhenThatChanges) {
  testing::EnsureApplication();
  int runs = 0;
  bool release = false;
  // The operation polls every millisecond until the test sets release, so the run stays pending
  // while the checks below are made.
  AsyncRelayCommand command([&]() -> QCoro::Task<> {
    ++runs;
    while (!release) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  });
  std::vector<bool> seen;
  command.SubscribeCanExecuteChanged([&] { seen.push_back(command.CanExecute()); });

  EXPECT_TRUE(command.CanExecute());
  auto run = command.ExecuteAsync();
  EXPECT_FALSE(command.CanExecute());
  command.Execute();  // refused: its own run is pending
  release = true;
  testing::WaitFor(std::move(run));
  EXPECT_TRUE(command.CanExecute());
  EXPECT_EQ(runs, 1);
  // CanExecuteChanged fires exactly twice, when the run starts and when it ends, and the refused
  // Execute adds no event.
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST(AsyncRelayCommand, AFailingOperationNeverEscapes) {
  testing::EnsureApplication();
  AsyncRelayCommand command([]() -> QCoro::Task<> {
    // The throw comes before co_return, so the task fails as soon as it starts.
    throw std::runtime_error("boom");
    co_return;
  });
  EXPECT_NO_THROW(testing::WaitFor(command.ExecuteAsync()));
  // After the failure the command can be run again.
  EXPECT_TRUE(command.CanExecute());
}

}  // namespace
}  // namespace zentorra::app
