/*
 * Tests the tree comparison engine and its helpers on trees built in memory. Shape values describe
 * a tree, and Make turns them into AclNode trees with backslash relative paths. Tree also runs
 * CalculateTotals, so children end up in scan order, while TreeAsGiven keeps the order given.
 * Compare and CompareCancelledAt wrap CompareDataModels, collecting the pair count and progress
 * reports, and the checks read each node's status icon and color. Further tests compare parallel
 * runs against a one-thread run and cover subtree marking, lookup by relative path, the name
 * ordering, totals and chains 100,000 levels deep.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Comparison.h"
#include "Engine/OperationCanceled.h"
#include "Engine/TreeScan.h"
#include "Models/NodeStatus.h"
#include "TreeTestSupport.h"

#include <tbb/task_arena.h>

namespace zentorra {
namespace {

// In-memory trees: the comparison and the lookup read only names, kinds, rules and child lists.

RuleList Rules(std::initializer_list<std::pair<const char*, const char*>> identityAndRights) {
  // Each pair becomes one rule whose Rights and RawRights hold the same interned text; the tests
  // use a list that differs in one rights value to make a pair mismatch.
  auto rules = std::make_shared<std::vector<AclRule>>();
  for (const auto& [identity, rights] : identityAndRights) {
    AclRule rule;
    rule.Identity = InternedString::Intern(identity);
    rule.Rights = InternedString::Intern(rights);
    rule.RawRights = InternedString::Intern(rights);
    rules->push_back(rule);
  }
  return rules;
}

// Built once and shared by every node that takes the default rules, so all those nodes hold the
// same list.
const RuleList& Usual() {
  static const RuleList rules = Rules({{"alice", "FullControl"}, {"bob", "Read"}});
  return rules;
}

// A plain description of a tree that can be copied and edited freely, as RandomPair does, before
// any AclNode is made from it.
struct Shape {
  std::string Name;
  bool IsDirectory;
  RuleList RuleSet;
  std::vector<Shape> Children;
};

Shape Dir(std::string name, std::vector<Shape> children = {}, RuleList rules = Usual()) {
  return Shape{std::move(name), true, std::move(rules), std::move(children)};
}
Shape File(std::string name, RuleList rules = Usual()) { return Shape{std::move(name), false, std::move(rules), {}}; }

// Builds the subtree recursively. The root gets ".", its children get their bare name, and deeper
// nodes join the parent's path with a backslash, so root/docs/a.txt becomes docs\a.txt.
std::unique_ptr<AclNode> Make(const Shape& shape, const std::string& relativePath) {
  auto node = std::make_unique<AclNode>();
  node->Name = shape.Name;
  node->RelativePath = relativePath;
  node->IsDirectory = shape.IsDirectory;
  node->Rules = shape.RuleSet;
  for (const Shape& child : shape.Children) {
    const std::string childPath = relativePath == "." ? child.Name : relativePath + "\\" + child.Name;
    node->Children.push_back(Make(child, childPath));
  }
  return node;
}

// A tree in the child order a scan leaves, with totals.
std::unique_ptr<AclNode> Tree(const Shape& root) {
  auto node = Make(root, ".");
  // CalculateTotals sorts each child list, folders first and then by name (see the Totals test),
  // which is the order a scan leaves; it also fills the sizes and counts.
  CalculateTotals(*node, {});
  return node;
}

// A tree in exactly the order given (as a loaded snapshot may be).
std::unique_ptr<AclNode> TreeAsGiven(const Shape& root) { return Make(root, "."); }

// Looks a child up by its exact name and throws rather than returning null, so a wrong name in a
// test fails at once.
AclNode& Child(AclNode& node, std::string_view name) {
  for (auto& child : node.Children)
    if (child->Name == name) return *child;
  throw std::runtime_error("no child " + std::string(name));
}

std::string_view Icon(const AclNode& node) { return node.StatusIcon.Load().View(); }

// A status counts only when both the icon and the color equal those of the expected NodeStatus.
bool Has(const AclNode& node, const NodeStatus& status) {
  return node.StatusIcon.Load() == status.Icon && node.StatusColor.Load() == status.Color;
}

using test::ForEachNode;

std::size_t CountNodes(AclNode& root) {
  std::size_t count = 0;
  ForEachNode(root, [&](AclNode&) { ++count; });
  return count;
}

bool AllHave(AclNode& root, const NodeStatus& status) {
  bool all = true;
  ForEachNode(root, [&](AclNode& node) { all = all && Has(node, status); });
  return all;
}

// Pairs is the counter CompareDataModels fills; Reports keeps each progress value in the order it
// arrived.
struct Outcome {
  std::int32_t Pairs = 0;
  std::vector<std::int32_t> Reports;
};

// Passes &run.Pairs, which also turns progress reports on; with a null counter nothing is reported
// (see ReportsEveryTwoThousandPairs).
Outcome Compare(AclNode& source, AclNode& dest, std::stop_token token = {}) {
  Outcome run;
  CompareDataModels(source, dest, token, [&](std::int32_t value) { run.Reports.push_back(value); }, &run.Pairs);
  return run;
}

// Runs a comparison that cancels itself when the report of `at` pairs arrives; the pairs counted.
std::int32_t CompareCancelledAt(AclNode& source, AclNode& dest, std::int32_t at, const ComparisonGrain& grain = {}) {
  std::stop_source stop;
  std::int32_t pairs = 0;
  EXPECT_THROW(CompareDataModels(source, dest, stop.get_token(),
                                 [&](std::int32_t value) {
                                   // Stops from inside the callback, so the comparison sees the
                                   // stop only after that report; this lets the tests pin down
                                   // which nodes were finished.
                                   if (value == at) stop.request_stop();
                                 },
                                 &pairs, grain),
               OperationCanceled);
  // Holds the count reached when OperationCanceled was thrown.
  return pairs;
}

// Eight nodes: root, docs, a.txt, b.txt, deep, c.txt, empty and readme.md.
Shape SampleTree() {
  return Dir("root", {Dir("docs", {File("a.txt"), File("b.txt"), Dir("deep", {File("c.txt")})}),
                      Dir("empty"), File("readme.md")});
}

TEST(Comparison, IdenticalTreesMatchEverywhere) {
  auto source = Tree(SampleTree());
  auto dest = Tree(SampleTree());
  const Outcome run = Compare(*source, *dest);
  EXPECT_TRUE(AllHave(*source, NodeStatus::Match()));
  EXPECT_TRUE(AllHave(*dest, NodeStatus::Match()));
  // Every node pairs with its copy, so the pair count equals the 8 nodes of one tree.
  EXPECT_EQ(static_cast<std::size_t>(run.Pairs), CountNodes(*source));
  EXPECT_EQ(Icon(*source), "\u2705");
  EXPECT_EQ(source->StatusColor.Load().View(), "Green");
}

TEST(Comparison, MissingAndExtraSubtrees) {
  auto source = Tree(Dir("root", {Dir("kept"), Dir("gone", {File("g1"), Dir("g2", {File("g3")})})}));
  auto dest = Tree(Dir("root", {Dir("kept"), Dir("new", {Dir("n1", {File("n2")})}), File("new.txt")}));
  const Outcome run = Compare(*source, *dest);
  EXPECT_TRUE(AllHave(Child(*source, "gone"), NodeStatus::Missing()));
  EXPECT_EQ(Icon(Child(*source, "gone")), "\u26A0\uFE0F");
  EXPECT_TRUE(AllHave(Child(*dest, "new"), NodeStatus::Extra()));
  EXPECT_TRUE(Has(Child(*dest, "new.txt"), NodeStatus::Extra()));
  EXPECT_TRUE(Has(Child(*source, "kept"), NodeStatus::Match()));
  EXPECT_TRUE(Has(Child(*dest, "kept"), NodeStatus::Match()));
  EXPECT_TRUE(Has(*source, NodeStatus::Match()));
  EXPECT_TRUE(Has(*dest, NodeStatus::Match()));
  // Only root and kept pair. gone and new are marked as whole subtrees without being paired, so
  // their nodes add nothing to the count.
  EXPECT_EQ(run.Pairs, 2);
}

TEST(Comparison, PairStatusSpeaksOfOwnRulesOnly) {
  const RuleList other = Rules({{"alice", "FullControl"}, {"bob", "Modify"}});
  auto source = Tree(Dir("root", {Dir("folder", {File("same.txt"), File("changed.txt")})}));
  auto dest = Tree(Dir("root", {Dir("folder", {File("same.txt"), File("changed.txt", other)})}));
  Compare(*source, *dest);
  AclNode& folder = Child(*source, "folder");
  // folder matches although one of its children mismatches: a pair's status reflects its own
  // rules, not those of its descendants.
  EXPECT_TRUE(Has(folder, NodeStatus::Match()));
  EXPECT_TRUE(Has(Child(*dest, "folder"), NodeStatus::Match()));
  EXPECT_TRUE(Has(Child(folder, "same.txt"), NodeStatus::Match()));
  EXPECT_TRUE(Has(Child(folder, "changed.txt"), NodeStatus::Mismatch()));
  EXPECT_TRUE(Has(Child(Child(*dest, "folder"), "changed.txt"), NodeStatus::Mismatch()));
  EXPECT_EQ(Icon(Child(folder, "changed.txt")), "\u274C");
  EXPECT_TRUE(Has(*source, NodeStatus::Match()));

  // Roots are a pair whatever their names; their status comes from their own rules.
  auto renamedSource = Tree(Dir("source-root", {}, other));
  auto renamedDest = Tree(Dir("dest-root"));
  // The roots form one pair despite their different names, and their differing rule lists make
  // both Mismatch.
  EXPECT_EQ(Compare(*renamedSource, *renamedDest).Pairs, 1);
  EXPECT_TRUE(Has(*renamedSource, NodeStatus::Mismatch()));
  EXPECT_TRUE(Has(*renamedDest, NodeStatus::Mismatch()));
}

TEST(Comparison, PairsByNameIgnoringCaseAndKind) {
  // Data pairs with data; the source file x pairs with the destination folder x, whose children are extra.
  auto source = Tree(Dir("root", {Dir("Data", {File("f")}), File("x")}));
  auto dest = Tree(Dir("root", {Dir("data", {File("F")}), Dir("x", {File("inner"), Dir("sub", {File("s")})})}));
  const Outcome run = Compare(*source, *dest);
  // Pairs: root, Data with data, f with F, and file x with folder x make 4; the folder's children
  // have no counterpart.
  EXPECT_EQ(run.Pairs, 4);
  EXPECT_TRUE(Has(Child(*source, "Data"), NodeStatus::Match()));
  EXPECT_TRUE(Has(Child(Child(*dest, "data"), "F"), NodeStatus::Match()));
  AclNode& folderX = Child(*dest, "x");
  EXPECT_TRUE(Has(Child(*source, "x"), NodeStatus::Match()));
  EXPECT_TRUE(Has(folderX, NodeStatus::Match()));
  EXPECT_TRUE(AllHave(Child(folderX, "inner"), NodeStatus::Extra()));
  EXPECT_TRUE(AllHave(Child(folderX, "sub"), NodeStatus::Extra()));
}

TEST(Comparison, RepeatedNamesIgnoringCase) {
  // Two source children equal ignoring case and one destination child: the first pairs, the second
  // finds the name taken. Two destination children equal ignoring case: the first pairs, the later
  // one is extra with its subtree, so no node is left without a status.
  auto source = TreeAsGiven(Dir("root", {File("Report.txt"), File("report.TXT"), Dir("dup")}));
  auto dest = TreeAsGiven(
      Dir("root", {File("REPORT.txt"), Dir("dup", {File("one")}), Dir("DUP", {File("two"), Dir("deeper")})}));
  const Outcome run = Compare(*source, *dest);
  // The pairs are root, Report.txt with REPORT.txt, and dup with dup. report.TXT finds its only
  // partner taken and becomes Missing, and dup's child one has no partner because the source dup
  // is empty.
  EXPECT_EQ(run.Pairs, 3);
  EXPECT_TRUE(Has(Child(*source, "Report.txt"), NodeStatus::Match()));
  EXPECT_TRUE(Has(Child(*source, "report.TXT"), NodeStatus::Missing()));
  EXPECT_TRUE(Has(Child(*dest, "REPORT.txt"), NodeStatus::Match()));
  EXPECT_TRUE(Has(Child(*dest, "dup"), NodeStatus::Match()));
  EXPECT_TRUE(Has(Child(Child(*dest, "dup"), "one"), NodeStatus::Extra()));
  EXPECT_TRUE(AllHave(Child(*dest, "DUP"), NodeStatus::Extra()));
  ForEachNode(*dest, [](AclNode& node) { EXPECT_TRUE(node.StatusIcon.Load().HasValue()) << node.Name; });
  ForEachNode(*source, [](AclNode& node) { EXPECT_TRUE(node.StatusIcon.Load().HasValue()) << node.Name; });
}

TEST(Comparison, TwinsPairByTheirBytesBeforeIgnoringCase) {
  // Each twin carries rules of its own, so a twin paired with the other's copy would show as "❌".
  const RuleList other = Rules({{"alice", "Read"}});
  struct Expected {
    bool inSource;
    std::string name;
    const NodeStatus& status;
  };
  struct Case {
    const char* what;
    Shape source;
    Shape dest;
    std::int32_t pairs;
    std::vector<Expected> expected;  // empty: every node of both trees matches
  };
  // Pair counts include the root. In the first case root, F8, a, f8 and b make 5, which holds only
  // if each twin pairs with its exact spelling rather than by position. In the last case data
  // pairs with data by bytes, which leaves Data to pair with DATA ignoring case, giving 3 with the
  // root.
  const Case cases[] = {
      {"case twins, listed in the other order",
       Dir("root", {Dir("F8", {File("a")}), Dir("f8", {File("b", other)}, other)}),
       Dir("root", {Dir("f8", {File("b", other)}, other), Dir("F8", {File("a")})}), 5, {}},
      {"invalid UTF-8 twins that both read as x and U+FFFD",
       Dir("root", {File("x\xFF"), File("x\xFE", other)}), Dir("root", {File("x\xFE", other), File("x\xFF")}), 3,
       {}},
      {"twins only in the source", Dir("root", {File("F8"), File("f8", other)}), Dir("root", {File("f8", other)}), 2,
       {{true, "F8", NodeStatus::Missing()}, {true, "f8", NodeStatus::Match()}, {false, "f8", NodeStatus::Match()}}},
      {"twins only in the destination", Dir("root", {File("f8", other)}), Dir("root", {File("F8"), File("f8", other)}),
       2, {{true, "f8", NodeStatus::Match()}, {false, "F8", NodeStatus::Extra()}, {false, "f8", NodeStatus::Match()}}},
      {"a rename that changed only the case", Dir("root", {File("Report.docx")}), Dir("root", {File("REPORT.docx")}),
       2, {}},
      {"a case-only rename beside the twin that kept its name", Dir("root", {File("Data"), File("data", other)}),
       Dir("root", {File("data", other), File("DATA")}), 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto source = TreeAsGiven(c.source);
    auto dest = TreeAsGiven(c.dest);
    EXPECT_EQ(Compare(*source, *dest).Pairs, c.pairs);
    // An empty expectation list means every node of both trees matches.
    if (c.expected.empty()) {
      EXPECT_TRUE(AllHave(*source, NodeStatus::Match()));
      EXPECT_TRUE(AllHave(*dest, NodeStatus::Match()));
    }
    for (const Expected& e : c.expected)
      EXPECT_TRUE(Has(Child(e.inSource ? *source : *dest, e.name), e.status)) << e.name;
  }
}

// A root folder holding the files f0 to f(files − 1); the names are distinct, so every file pairs.
Shape FlatTree(int files) {
  Shape root = Dir("root");
  for (int i = 0; i < files; ++i) root.Children.push_back(File("f" + std::to_string(i)));
  return root;
}

TEST(Comparison, ReportsEveryTwoThousandPairs) {
  struct Case {
    int files;
    std::vector<std::int32_t> reports;
  };
  // Pairs are files + 1 counting the root. 3999 files make 4000 pairs, with reports at 2000 and
  // 4000. 1998 files make 1999 pairs, too few for any report. 1999 files reach exactly 2000.
  for (const Case& c : {Case{3999, {2000, 4000}}, Case{1998, {}}, Case{1999, {2000}}}) {
    auto source = Tree(FlatTree(c.files));
    auto dest = Tree(FlatTree(c.files));
    const Outcome run = Compare(*source, *dest);
    EXPECT_EQ(run.Pairs, c.files + 1);
    EXPECT_EQ(run.Reports, c.reports) << c.files;
  }
  // Without a counter nothing is counted or reported; the statuses are the same.
  auto source = Tree(FlatTree(2500));
  auto dest = Tree(FlatTree(2500));
  int reports = 0;
  // A null counter still sets the statuses but turns reporting off.
  CompareDataModels(*source, *dest, {}, [&](std::int32_t) { ++reports; }, nullptr);
  EXPECT_EQ(reports, 0);
  EXPECT_TRUE(AllHave(*dest, NodeStatus::Match()));
}

TEST(Comparison, CancellationLeavesTheRestUntouched) {
  // Pairs: root 1, "A" 2, A's files 3..2000. The report of the 2,000th pair cancels; that pair and A
  // still finish their own last step, and the test before B ends the comparison.
  Shape shape = Dir("root", {Dir("A"), Dir("B", {File("b1")})});
  // 1998 files in A make A's last file pair 2000, whose report triggers the stop.
  for (int i = 0; i < 1998; ++i) shape.Children[0].Children.push_back(File("a" + std::to_string(i)));
  auto source = Tree(shape);
  auto dest = Tree(shape);
  EXPECT_EQ(CompareCancelledAt(*source, *dest, 2000), 2000);
  EXPECT_TRUE(AllHave(Child(*source, "A"), NodeStatus::Match()));
  EXPECT_TRUE(AllHave(Child(*dest, "A"), NodeStatus::Match()));
  // After the cancellation the roots' statuses are still absent, and B, which comes after the
  // stop, is never touched.
  for (AclNode* root : {source.get(), dest.get()}) {
    EXPECT_TRUE(root->StatusIcon.Load().IsAbsent());
    EXPECT_TRUE(root->StatusColor.Load().IsAbsent());
    ForEachNode(Child(*root, "B"), [](AclNode& node) { EXPECT_TRUE(node.StatusIcon.Load().IsAbsent()); });
  }

  // A token cancelled before the start writes nothing.
  auto untouched = Tree(SampleTree());
  std::stop_source stop;
  stop.request_stop();
  // Compares against dest, which was already compared above; the early stop must leave untouched
  // without any status.
  EXPECT_THROW(Compare(*untouched, *dest, stop.get_token()), OperationCanceled);
  ForEachNode(*untouched, [](AclNode& node) { EXPECT_TRUE(node.StatusIcon.Load().IsAbsent()); });
}

// The second run, with a full destination, must replace the Missing left by the first, so no
// clearing is needed between runs.
TEST(Comparison, StatusesAreOverwrittenNotCleared) {
  auto source = Tree(SampleTree());
  auto dest = Tree(Dir("root", {Dir("docs")}));
  Compare(*source, *dest);
  EXPECT_TRUE(Has(Child(*source, "readme.md"), NodeStatus::Missing()));
  auto secondDest = Tree(SampleTree());
  Compare(*source, *secondDest);
  EXPECT_TRUE(AllHave(*source, NodeStatus::Match()));
}

// Each child takes one unit of the shared budget, file or folder alike. One child in six becomes a
// folder while the depth is below 6, and one file in five gets the other rules. Names are drawn
// from small ranges, so they repeat.
Shape RandomFolder(std::mt19937& random, int depth, int& budget, const RuleList& other) {
  Shape folder = Dir("folder" + std::to_string(random() % 100000));
  const int width = 1 + static_cast<int>(random() % 150);
  for (int i = 0; i < width && budget > 0; ++i, --budget) {
    // Names repeat now and then, so repeated names and their pairing are part of the mix.
    if (depth < 6 && random() % 6 == 0)
      folder.Children.push_back(RandomFolder(random, depth + 1, budget, other));
    else
      folder.Children.push_back(File("item" + std::to_string(random() % 3000), random() % 5 == 0 ? other : Usual()));
  }
  return folder;
}

// A source tree of `items` items and a destination made from it with random changes: rules
// changed, items removed, added, renamed in case, and turned from file to folder or back.
std::pair<Shape, Shape> RandomPair(int items, unsigned seed) {
  std::mt19937 random(seed);
  const RuleList other = Rules({{"alice", "Modify"}});
  Shape source = Dir("root");
  // --budget charges the top folder itself and passes the rest by reference, so its children draw
  // from what is left.
  for (int budget = items; budget > 0;) source.Children.push_back(RandomFolder(random, 1, --budget, other));
  Shape dest = source;
  // Walks the copy depth-first with an explicit stack, giving each child one roll out of 40 that
  // may change it.
  std::vector<Shape*> pending{&dest};
  while (!pending.empty()) {
    Shape& node = *pending.back();
    pending.pop_back();
    for (std::size_t i = 0; i < node.Children.size(); ++i) {
      Shape& child = node.Children[i];
      switch (random() % 40) {
        case 0: child.RuleSet = other; break;
        // The next child moves into the erased slot, so i steps back to look at it; for i = 0 the
        // unsigned wrap is undone by the loop's ++i.
        case 1: node.Children.erase(node.Children.begin() + static_cast<std::ptrdiff_t>(i--)); continue;
        // Generated names begin with a lower-case letter, so this gives a name equal ignoring case
        // but different in bytes.
        case 2: child.Name[0] = static_cast<char>(std::toupper(child.Name[0])); break;  // equal ignoring case
        case 3: child.IsDirectory = !child.IsDirectory; break;
        // The appended file is reached later in this same loop, because the bound reads size() on
        // each pass.
        case 4: node.Children.push_back(File("added" + std::to_string(random()))); break;
        default: break;
      }
    }
    for (Shape& child : node.Children) pending.push_back(&child);  // after the last push_back above
  }
  return {std::move(source), std::move(dest)};
}

// Source and Dest keep the compared trees for later checks; ReportsOverlapped records whether two
// report calls ever ran at once.
struct ComparedTrees {
  std::unique_ptr<AclNode> Source, Dest;
  Outcome Result;
  bool ReportsOverlapped = false;
};

// Compares fresh trees of the two shapes either on one thread without any split, or split as finely
// as possible over every worker.
ComparedTrees CompareShapes(const Shape& source, const Shape& dest, bool parallel) {
  ComparedTrees run{Tree(source), Tree(dest), {}, false};
  std::atomic<int> reporting{0};
  const auto report = [&](std::int32_t value) {
    // fetch_add returns how many calls were already inside, so a nonzero value means another
    // thread was reporting at the same moment.
    if (reporting.fetch_add(1) != 0) run.ReportsOverlapped = true;
    run.Result.Reports.push_back(value);
    reporting.fetch_sub(1);
  };
  if (parallel) {
    CompareDataModels(*run.Source, *run.Dest, {}, report, &run.Result.Pairs, ComparisonGrain{0, 2});
  } else {
    // Grain values at their maxima, so the work is never split; the one-thread arena keeps every
    // task on one thread.
    const ComparisonGrain never{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::size_t>::max()};
    tbb::task_arena(1).execute(
        [&] { CompareDataModels(*run.Source, *run.Dest, {}, report, &run.Result.Pairs, never); });
  }
  return run;
}

// The status icons of a tree in a fixed walk order, "-" for none.
std::vector<std::string_view> Statuses(AclNode& root) {
  std::vector<std::string_view> icons;
  ForEachNode(root, [&](AclNode& node) {
    icons.push_back(node.StatusIcon.Load().HasValue() ? node.StatusIcon.Load().View() : "-");
    // The icon and the color must be set together or not at all.
    EXPECT_EQ(node.StatusIcon.Load().HasValue(), node.StatusColor.Load().HasValue());
  });
  return icons;
}

TEST(ParallelComparison, GivesTheStatusesOfTheSequentialOne) {
  // One random pair of 100,000 items, seeded so every run sees the same trees.
  const auto [randomSource, randomDest] = RandomPair(100000, 12);
  struct Case {
    const char* what;
    Shape source, dest;
  };
  const Case cases[] = {
      {"identical", SampleTree(), SampleTree()},
      {"missing and extra", Dir("root", {Dir("kept"), Dir("gone", {File("g1"), Dir("g2", {File("g3")})})}),
       Dir("root", {Dir("kept"), Dir("new", {Dir("n1", {File("n2")})}), File("new.txt")})},
      {"case and kind", Dir("root", {Dir("Data", {File("f")}), File("x")}),
       Dir("root", {Dir("data", {File("F")}), Dir("x", {File("inner"), Dir("sub", {File("s")})})})},
      {"repeated names", Dir("root", {File("Report.txt"), File("report.TXT"), Dir("dup")}),
       Dir("root", {File("REPORT.txt"), Dir("dup", {File("one")}), Dir("DUP", {File("two"), Dir("deeper")})})},
      {"wide", FlatTree(9000), FlatTree(8999)},
      {"random changes, 100,000 items", randomSource, randomDest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComparedTrees sequential = CompareShapes(c.source, c.dest, false);
    ComparedTrees parallel = CompareShapes(c.source, c.dest, true);
    // Statuses are compared in ForEachNode's walk order, so any node the parallel run set
    // differently shows up.
    EXPECT_EQ(Statuses(*parallel.Source), Statuses(*sequential.Source));
    EXPECT_EQ(Statuses(*parallel.Dest), Statuses(*sequential.Dest));
    EXPECT_EQ(parallel.Result.Pairs, sequential.Result.Pairs);
    // Every multiple of 2,000 once, in order, never two reports at a time.
    EXPECT_EQ(parallel.Result.Reports, sequential.Result.Reports);
    EXPECT_FALSE(parallel.ReportsOverlapped);
  }
}

TEST(ParallelComparison, CancellationStopsEveryWorkerAndLeavesTheRoots) {
  const auto [sourceShape, destShape] = RandomPair(100000, 5);
  auto source = Tree(sourceShape);
  auto dest = Tree(destShape);
  // Workers may finish more pairs before they see the stop, hence at least 10000 rather than
  // exactly 10000.
  EXPECT_GE(CompareCancelledAt(*source, *dest, 10000, ComparisonGrain{0, 2}), 10000);
  EXPECT_TRUE(source->StatusIcon.Load().IsAbsent());
  EXPECT_TRUE(dest->StatusIcon.Load().IsAbsent());
  std::size_t untouched = 0;
  ForEachNode(*source, [&](AclNode& node) { untouched += node.StatusIcon.Load().IsAbsent(); });
  // More than one node without a status shows that the run stopped early instead of finishing the
  // tree.
  EXPECT_GT(untouched, 1u) << "the workers went on after the cancellation";
}

TEST(Marking, WholeSubtreeParentsFirst) {
  auto tree = Tree(SampleTree());
  // Marks every node of the tree; the later mark on docs then overwrites only that subtree and
  // leaves readme.md Extra.
  MarkAclNodeAsExtra(*tree);
  EXPECT_TRUE(AllHave(*tree, NodeStatus::Extra()));
  EXPECT_EQ(tree->StatusColor.Load().View(), "Blue");
  MarkAclNodeAsMissing(Child(*tree, "docs"));
  EXPECT_TRUE(AllHave(Child(*tree, "docs"), NodeStatus::Missing()));
  EXPECT_EQ(Child(*tree, "docs").StatusColor.Load().View(), "DarkOrange");
  EXPECT_TRUE(Has(Child(*tree, "readme.md"), NodeStatus::Extra()));
}

TEST(PathLookup, FindsNodesByRelativePath) {
  // The tree holds a folder a and a file a. Inside folder a there are a folder b, a file b, and a
  // folder literally named "..".
  auto root = Tree(Dir("root", {Dir("a", {Dir("b", {File("c.txt")}), File("b"), Dir("..", {File("b")})}),
                                File("a"), Dir("Z")}));
  AclNode& folderA = Child(*root, "a");
  AclNode* folderB = &Child(folderA, "b");
  ASSERT_TRUE(folderB->IsDirectory);
  AclNode* dotDotB = &Child(Child(folderA, ".."), "b");

  struct Case {
    std::string_view path;
    AclNode* expected;
  };
  const Case cases[] = {
      {".", root.get()},
      {"", root.get()},
      {"\\", root.get()},
      {"a", &folderA},  // the folder a, not the file a
      {"a\\b", folderB},
      {"a/b", folderB},
      {"A\\B", folderB},
      {"\\a\\b\\", folderB},
      {"a//b", folderB},
      {"a\\.\\b", folderB},
      {"./a/b", folderB},
      {"a\\b\\c.txt", &Child(*folderB, "c.txt")},
      {"a\\..\\b", dotDotB},  // ".." is only a name
      {"a\\b\\c.txt\\more", nullptr},
      {"a\\x", nullptr},
      {"missing", nullptr},
      {"z", &Child(*root, "Z")},
  };
  for (const Case& c : cases) EXPECT_EQ(FindDataNodeByPath(*root, c.path), c.expected) << c.path;

  // Twins: the exact name finds its own node; another spelling finds one of them.
  auto twins = Tree(Dir("root", {File("F8"), File("f8"), File("x\xFE"), File("x\xFF")}));
  // Among twins the exact bytes find their own node.
  for (std::string_view name : {"F8", "f8", "x\xFE", "x\xFF"})
    EXPECT_EQ(FindDataNodeByPath(*twins, name), &Child(*twins, name)) << name;
  const AclNode* either = FindDataNodeByPath(*twins, "X\xFE");
  EXPECT_TRUE(either == &Child(*twins, "x\xFE") || either == &Child(*twins, "x\xFF"));

  // When there is no folder of that name the file is found.
  ASSERT_TRUE(root->Children[0]->IsDirectory);
  // Folder a sorts before file a, so Children[0] is the folder.
  root->Children.erase(root->Children.begin());  // drop the folder a
  AclNode* fileA = &Child(*root, "a");
  ASSERT_FALSE(fileA->IsDirectory);
  EXPECT_EQ(FindDataNodeByPath(*root, "a"), fileA);
}

TEST(NodeNameComparer, IdentityAbsenceKindThenName) {
  auto tree = TreeAsGiven(Dir("root", {Dir("b"), Dir("B"), File("a"), Dir("c")}));
  const AclNode* folderB = tree->Children[0].get();
  const AclNode* folderUpperB = tree->Children[1].get();
  const AclNode* fileA = tree->Children[2].get();
  const AclNode* folderC = tree->Children[3].get();
  // A node equals itself, null sorts before any node, folders sort before files whatever their
  // names, then names compare ignoring case, and twins are ordered last by bytes, so B comes
  // before b.
  EXPECT_EQ(NodeNameComparer::Compare(folderB, folderB), 0);
  EXPECT_EQ(NodeNameComparer::Compare(nullptr, nullptr), 0);
  EXPECT_EQ(NodeNameComparer::Compare(nullptr, fileA), -1);
  EXPECT_EQ(NodeNameComparer::Compare(fileA, nullptr), 1);
  EXPECT_EQ(NodeNameComparer::Compare(folderC, fileA), -1);
  EXPECT_EQ(NodeNameComparer::Compare(fileA, folderB), 1);
  EXPECT_LT(NodeNameComparer::Compare(folderB, folderC), 0);
  EXPECT_GT(NodeNameComparer::Compare(folderC, folderUpperB), 0);
  // Twins (equal ignoring case) are ordered by their bytes, so a scan always lists them alike.
  EXPECT_GT(NodeNameComparer::Compare(folderB, folderUpperB), 0);
  EXPECT_LT(NodeNameComparer::Compare(folderUpperB, folderB), 0);

  // Both input orders must sort to the same list: F8 before f8 by bytes, and the invalid UTF-8
  // twins by their last byte.
  for (const bool reversed : {false, true}) {
    std::vector<Shape> twins{File("f8"), File("x\xFF"), File("F8"), File("x\xFE"), File("F9")};
    if (reversed) std::reverse(twins.begin(), twins.end());
    auto sorted = TreeAsGiven(Dir("root", twins));
    CalculateTotals(*sorted, {});
    std::vector<std::string> order;
    for (auto& child : sorted->Children) order.push_back(child->Name);
    EXPECT_EQ(order, (std::vector<std::string>{"F8", "f8", "F9", "x\xFE", "x\xFF"}));
  }
}

TEST(Totals, SumsAndSortsInMemory) {
  auto root = TreeAsGiven(Dir("root", {File("c.txt"), Dir("B", {File("x"), Dir("inner")}), File("A.txt"), Dir("a")}));
  Child(*root, "c.txt").Size = 20;
  Child(*root, "A.txt").Size = 10;
  Child(Child(*root, "B"), "x").Size = 5;
  for (auto* node : {&Child(*root, "c.txt"), &Child(*root, "A.txt"), &Child(Child(*root, "B"), "x")})
    node->FileCount = 1;
  // Sizes are recomputed from the files as 20 + 10 + 5 = 35, so this 999 is thrown away.
  root->Size = 999;  // replaced, not added to
  CalculateTotals(*root, {});
  EXPECT_EQ(root->Size, 35);
  EXPECT_EQ(root->FileCount, 3);
  // Three folders lie below the root, B, inner and a; the root itself is not counted.
  EXPECT_EQ(root->DirectoryCount, 3);
  AclNode& folderB = Child(*root, "B");
  EXPECT_EQ(folderB.Size, 5);
  EXPECT_EQ(folderB.FileCount, 1);
  EXPECT_EQ(folderB.DirectoryCount, 1);
  std::vector<std::string> order;
  for (auto& child : root->Children) order.push_back(child->Name);
  // Folders come first, a before B ignoring case, then files, A.txt before c.txt.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "B", "A.txt", "c.txt"}));
  EXPECT_EQ(folderB.Children[0]->Name, "inner");

  std::stop_source stop;
  stop.request_stop();
  // A cancelled token stops the totals with OperationCanceled.
  EXPECT_THROW(CalculateTotals(*root, stop.get_token()), OperationCanceled);
}

// A chain of folders `depth` levels deep ending in one file; relative paths are left out, as their
// total length would grow with the square of the depth.
std::unique_ptr<AclNode> Chain(int depth) {
  auto root = std::make_unique<AclNode>();
  root->Name = "root";
  root->RelativePath = ".";
  root->IsDirectory = true;
  root->Rules = Usual();
  AclNode* current = root.get();
  for (int level = 0; level < depth; ++level) {
    auto child = std::make_unique<AclNode>();
    child->Name = "d";
    child->IsDirectory = true;
    child->Rules = Usual();
    // Keeps a raw pointer to the newest folder, because its unique_ptr is moved into the parent's
    // list on the next line.
    AclNode* next = child.get();
    current->Children.push_back(std::move(child));
    current = next;
  }
  auto file = std::make_unique<AclNode>();
  file->Name = "leaf.txt";
  file->Rules = Usual();
  file->Size = 7;
  file->FileCount = 1;
  current->Children.push_back(std::move(file));
  return root;
}

TEST(DeepTrees, HundredThousandLevelsWithoutRecursion) {
  constexpr int kDepth = 100000;
  auto source = Chain(kDepth);
  auto dest = Chain(kDepth);
  CalculateTotals(*source, {});
  EXPECT_EQ(source->Size, 7);
  EXPECT_EQ(source->FileCount, 1);
  // The root is not counted, leaving the 100,000 folders below it.
  EXPECT_EQ(source->DirectoryCount, kDepth);

  const Outcome run = Compare(*source, *dest);
  // The root, 100,000 folders and the leaf all pair: 100,002.
  EXPECT_EQ(run.Pairs, kDepth + 2);
  EXPECT_TRUE(AllHave(*source, NodeStatus::Match()));
  EXPECT_TRUE(AllHave(*dest, NodeStatus::Match()));

  std::string path;
  // Each level adds "d" and a backslash, two characters, and the file name follows.
  path.reserve(2 * kDepth + 10);
  for (int level = 0; level < kDepth; ++level) path += "d\\";
  path += "leaf.txt";
  AclNode* leaf = FindDataNodeByPath(*dest, path);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->Name, "leaf.txt");
  EXPECT_EQ(leaf->Size, 7);

  // Marking the whole deep tree must also complete; Missing overwrites the Match left by the
  // comparison.
  MarkAclNodeAsMissing(*source);
  EXPECT_TRUE(AllHave(*source, NodeStatus::Missing()));
  MarkAclNodeAsExtra(*dest);
  EXPECT_TRUE(AllHave(*dest, NodeStatus::Extra()));

  // A deep subtree only on one side is marked without recursion too.
  auto shallow = Chain(0);
  // The shallow tree has only leaf.txt under its root, so source's first d folder and its
  // 100,000-level subtree have no partner and become Missing.
  Compare(*source, *shallow);
  EXPECT_TRUE(AllHave(*source->Children[0], NodeStatus::Missing()));
}

}  // namespace
}  // namespace zentorra
