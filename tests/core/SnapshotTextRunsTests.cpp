// Reading a snapshot text in runs of node objects on the pool: the splitter that cuts the runs
// out, and the reader that must come to exactly what reading the text whole comes to.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Models/AclJsonReader.h"
#include "Models/SnapshotFileError.h"
#include "Models/SnapshotTextSplitter.h"
#include "SnapshotTestSupport.h"

namespace zentorra {
namespace {

using testing::kExampleText;
using testing::WriteText;

// Yields a text in pieces of the given sizes, in turn, so that every kind of byte falls on the edge
// of a read somewhere. With `failAt`, it fails (as a damaged file does) once that much has been read.
class PiecewiseSource final : public ByteSource {
 public:
  PiecewiseSource(std::string_view text, std::vector<std::size_t> pieces, std::size_t failAt = std::string_view::npos)
      : text_(text.substr(0, failAt)), pieces_(std::move(pieces)), fails_(failAt != std::string_view::npos) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    if (fails_ && pos_ == text_.size()) throw SnapshotFileError("The source failed.");
    const std::size_t n = std::min({capacity, pieces_[next_++ % pieces_.size()], text_.size() - pos_});
    std::copy_n(text_.data() + pos_, n, buffer);
    pos_ += n;
    return n;
  }
  std::size_t Position() const { return pos_; }

 private:
  std::string_view text_;
  std::vector<std::size_t> pieces_;
  bool fails_;
  std::size_t next_ = 0;
  std::size_t pos_ = 0;
};

struct Split {
  std::string rest;                              // what the splitter yields
  std::vector<SnapshotTextSplitter::Run> runs;   // with Text pointing into `texts`
  std::vector<std::string> texts;
};

Split SplitText(std::string_view text, std::size_t runBytes, std::vector<std::size_t> pieces = {1 << 20}) {
  PiecewiseSource source(text, std::move(pieces));
  Split split;
  SnapshotTextSplitter splitter(source, runBytes, [&](const SnapshotTextSplitter::Run& run) {
    split.runs.push_back(run);
    split.texts.emplace_back(run.Text);
  });
  char buffer[7];  // small reads on this side too
  for (std::size_t n; (n = splitter.Read(buffer, sizeof buffer)) != 0;) split.rest.append(buffer, n);

  // Every yielded byte maps back to the same byte of the text, and every "{}" that stands for a run
  // sits where that run was cut out.
  std::size_t runsSeen = 0;
  for (std::size_t i = 0; i < split.rest.size(); ++i) {
    if (const auto run = splitter.RunAt(i)) {
      EXPECT_EQ(*run, runsSeen++);
      EXPECT_EQ(split.rest.substr(i, 2), "{}");
      EXPECT_EQ(splitter.TextOffset(i), split.runs[*run].TextOffset);
      EXPECT_EQ(splitter.TextOffset(i + 2), split.runs[*run].TextOffset + split.texts[*run].size());
      ++i;
      continue;
    }
    const std::size_t at = splitter.TextOffset(i);
    EXPECT_LT(at, text.size());
    if (at < text.size()) {
      EXPECT_EQ(text[at], split.rest[i]) << "yielded byte " << i;
    }
  }
  EXPECT_EQ(runsSeen, split.runs.size());
  for (std::size_t r = 0; r < split.runs.size(); ++r) split.runs[r].Text = split.texts[r];
  return split;
}

// The text with each "{}" that stands for a run replaced by the run.
std::string PutBack(const Split& split) {
  std::string text;
  std::size_t next = 0;
  std::size_t pos = 0;
  while (pos < split.rest.size()) {
    if (next < split.runs.size() && text.size() == split.runs[next].TextOffset && split.rest.compare(pos, 2, "{}") == 0) {
      text += split.texts[next++];
      pos += 2;
    } else {
      text += split.rest[pos++];
    }
  }
  return text;
}

// A node object as the writer lays it out, with `children` inside.
std::string Node(const std::string& name, const std::string& children = "") {
  return R"({"Name":")" + name + R"(","RelativePath":"a\\)" + name +
         R"(","IsDirectory":true,"Rules":[{"Identity":"Everyone","Rights":"Read","Sid":"S-1-1-0","RawRights":"Read"}],)"
         R"("Children":[)" + children + R"(],"Size":1,"FileCount":1,"DirectoryCount":0,"StatusIcon":null,"StatusColor":null})";
}

std::string Nodes(const std::string& prefix, int count, const std::string& children = "") {
  std::string list;
  for (int i = 0; i < count; ++i) list += (i ? "," : "") + Node(prefix + std::to_string(i), children);
  return list;
}

TEST(SnapshotTextSplitter, PutsEveryByteBackWhereItCameFrom) {
  const std::string texts[] = {
      std::string(kExampleText),
      Node("root", Nodes("f", 30, Nodes("g", 4, Nodes("h", 2)))),
      // Brackets, quotes and the word Children inside strings; escapes at every position.
      Node("r", Node(R"(a\"],\"Children\":[{\\)") + "," + Node(R"(\\\\\"{[)") + "," + Node("Children")),
      // Whitespace everywhere, unknown members, a second Children member.
      " {\n \"Children\" : [ " + Node("x") + " ,\n " + Node("y") + " ] , \"Z\" : [{\"Children\":[{}]}], \"Children\":[" +
          Nodes("w", 5) + "] }\n",
      // Faults the splitter gives up on: the rest comes out as it stands.
      Node("r", Nodes("a", 5) + "]}" + Nodes("b", 3)),
      Node("r", Nodes("a", 5)) + Node("second", Nodes("b", 5)),
      "{\"Children\":[" + Nodes("a", 3) + ",{\"Children\":[" + std::string(100, '[') + "]}]}",
      "[" + Nodes("a", 3) + "]",
      "\xEF\xBB\xBF" + Node("bom", Nodes("a", 3)) + std::string("\0", 1) + "x",
  };
  for (const std::string& text : texts) {
    for (const std::size_t runBytes : {1u, 2u, 100u, 700u, 5000u, 1u << 20}) {
      for (const auto& pieces : std::vector<std::vector<std::size_t>>{{1 << 20}, {1, 2, 3, 5, 8, 13}, {4096, 1}}) {
        SCOPED_TRACE(text.substr(0, 60) + " / run bytes " + std::to_string(runBytes) + " / pieces " +
                     std::to_string(pieces.size()));
        const Split split = SplitText(text, runBytes, pieces);
        EXPECT_EQ(PutBack(split), text);
        for (const auto& run : split.runs) {
          EXPECT_TRUE(run.Text.front() == '{' || run.Text.front() == '[');
          EXPECT_TRUE(run.Text.back() == '}' || run.Text.back() == ']');
        }
      }
    }
  }
}

TEST(SnapshotTextSplitter, CutsOnlyTheChildListsOfNodes) {
  const std::string inner = Nodes("a", 3);
  struct Case {
    const char* what;
    std::string text;
  };
  const Case none[] = {
      {"a name spelled with an escape", "{\"Child\\u0072en\":[" + inner + "]}"},
      {"an unknown member", "{\"X\":{\"Children\":[" + inner + "]}}"},
      {"a rule list", "{\"Rules\":[{\"Children\":[" + inner + "]}]}"},
      {"a value of another member", "{\"Name\":\"Children\",\"X\":[" + inner + "]}"},
      {"a text that is not an object", "[{\"Children\":[" + inner + "]}]"},
  };
  for (const Case& c : none) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(SplitText(c.text, 1).runs.empty());
    EXPECT_TRUE(SplitText(c.text, 100, {16}).runs.empty());
  }

  // Each complete node of the root's list, when it alone reaches the run size, is a run.
  const Split flat = SplitText("{\"Children\":[" + inner + "]}", 1);
  ASSERT_EQ(flat.runs.size(), 3u);
  for (const auto& run : flat.runs) EXPECT_EQ(run.ArrayDepth, 2);
  EXPECT_EQ(flat.runs.front().TextOffset, std::string("{\"Children\":[").size());

  // A node that grows past the run size before it ends is opened up: its own children form the runs.
  const Split deep = SplitText("{\"Children\":[{\"Name\":\"x\",\"Children\":[" + Nodes("a", 12) + "]}]}", 300, {64});
  ASSERT_FALSE(deep.runs.empty());
  for (const auto& run : deep.runs) EXPECT_EQ(run.ArrayDepth, 4);

  // With room for them, whole nodes go out in runs of at least the size asked for.
  const std::string big = "{\"Children\":[" + Nodes("a", 40) + "]}";
  const Split split = SplitText(big, 2000);
  ASSERT_GT(split.runs.size(), 1u);
  for (std::size_t r = 0; r + 1 < split.runs.size(); ++r) EXPECT_GE(split.runs[r].Text.size(), 2000u);
}

// What a read comes to: the written text of the snapshot, "null", or the rejection's message.
std::string Outcome(std::string_view text, std::size_t runBytes, std::vector<std::size_t> pieces = {1 << 20},
                    std::size_t failAt = std::string_view::npos) {
  PiecewiseSource source(text, std::move(pieces), failAt);
  try {
    const AclNodePtr root = ReadSnapshotText(source, runBytes);
    return root ? WriteText(*root) : "null";
  } catch (const SnapshotFileError& e) {
    return std::string("rejected: ") + e.what();
  }
}

// A random snapshot text with the variety a hand-made file may have: members in any order,
// unknown members, escapes, whitespace, null lists, duplicate members.
class RandomText {
 public:
  explicit RandomText(unsigned seed) : random_(seed) {}

  std::string Make(int nodes) {
    budget_ = nodes;
    std::string text;
    AppendNode(text, 0);
    return text;
  }

 private:
  bool OneIn(unsigned n) { return random_() % n == 0; }

  void Space(std::string& text) {
    if (OneIn(20)) text += OneIn(2) ? " " : "\n\t ";
  }

  std::string Name() {
    static const char* const kParts[] = {"file", "Dossier", "\\u00e9t\\u00e9", "\xE5\xA0\xB1", "a\\\"b", "x\\\\y",
                                         "{[", "]}", "Children", ",:"};
    return std::string(kParts[random_() % std::size(kParts)]) + std::to_string(random_() % 1000);
  }

  void AppendRules(std::string& text) {
    static const char* const kRules[] = {
        R"({"Identity":"Everyone","Rights":"Read","Sid":"S-1-1-0","RawRights":"Read"})",
        R"({"Identity":"BUILTIN\\Users","Rights":"Read \u0026 Execute","Sid":"S-1-5-32-545","RawRights":null})",
        R"({"Rights":"Full Control","Identity":"root","X":[1,{"Children":[{}]}]})",
    };
    text += "[";
    const unsigned count = random_() % 4;
    for (unsigned i = 0; i < count; ++i) text += (i ? "," : "") + std::string(kRules[random_() % std::size(kRules)]);
    text += "]";
  }

  void AppendNode(std::string& text, int depth) {
    --budget_;
    text += "{";
    Space(text);
    bool first = true;
    const auto member = [&](const char* name) {
      if (!first) text += ",";
      first = false;
      Space(text);
      text += "\"" + std::string(name) + "\":";
      Space(text);
    };
    member(OneIn(30) ? "N\\u0061me" : "Name");
    text += "\"" + Name() + "\"";
    member("RelativePath");
    text += "\"p\\\\" + Name() + "\"";
    if (OneIn(10)) {
      member("Unknown");
      text += R"({"Children":[{"Name":"not a node"}],"a":[[]]})";
    }
    member("Rules");
    AppendRules(text);
    if (OneIn(25)) {
      member("Children");
      text += OneIn(2) ? "null" : "[{\"Name\":\"replaced\"}]";
    }
    member(OneIn(40) ? "Childre\\u006e" : "Children");
    text += "[";
    if (depth < 8 && budget_ > 0) {
      const unsigned width = OneIn(3) ? random_() % 40 : random_() % 4;
      for (unsigned i = 0; i < width && budget_ > 0; ++i) {
        if (i != 0) text += ",";
        Space(text);
        AppendNode(text, depth + 1);
      }
    }
    text += "]";
    member("Size");
    text += std::to_string(random_() % 100000);
    member("IsDirectory");
    text += OneIn(2) ? "true" : "false";
    member("StatusIcon");
    text += OneIn(2) ? "null" : "\"\\u2705\"";
    Space(text);
    text += "}";
  }

  std::mt19937 random_;
  int budget_ = 0;
};

TEST(SnapshotTextRuns, ReadLikeTheWholeText) {
  std::vector<std::string> texts = {
      std::string(kExampleText),
      "null",
      " \n null ",
      "",
      "{}",
      "{} {}",
      std::string("{}\0{}", 5),
      "{\"Children\":[" + Nodes("a", 20, Nodes("b", 3)) + "]}",
      // Faults inside what becomes a run, and around the runs.
      "{\"Children\":[" + Nodes("a", 8) + ",{\"Name\":1}," + Nodes("b", 8) + "]}",
      "{\"Children\":[" + Nodes("a", 8) + ",{\"Name\":\"\\uDC00\"}," + Nodes("b", 8) + "]}",
      "{\"Children\":[" + Nodes("a", 8) + ",{\"Name\":\"\xFF\"}]}",
      // Lone surrogate escapes, pairs and ill-formed UTF-8 after escapes, cut anywhere by the pieces.
      "{\"Children\":[" + Nodes("a", 8) + ",{\"Name\":\"\\uD800\\uDC00\\uD800x\\\\uDC00\\uDFFF\"}," + Nodes("b", 8) + "]}",
      "{\"Name\":\"\\uDBFF\",\"Children\":[" + Nodes("a", 8) + ",{\"Name\":\"\\u00e9\xE2\x82\"}," + Nodes("b", 8) + "]}",
      "{\"Children\":[" + Nodes("a", 8) + ",{\"Name\":\"\xE2\x82\xAC\"}],\"Name\":\"\xFE\"}",
      // Raw control characters in strings, which RapidJSON's vector string scan partly misses.
      "{\"Children\":[" + Nodes("a", 8) + ",{\"Name\":\"x\x1D\"}," + Nodes("b", 8) + "]}",
      "{\"Children\":[" + Nodes("a", 8) + ",{\"Name\":\"x\x01\"}," + Nodes("b", 8) + "]}",
      "{\"Children\":[" + Nodes("a", 8) + " " + Nodes("b", 8) + "]}",
      "{\"Children\":[" + Nodes("a", 8) + ",null," + Nodes("b", 8) + "]}",
      "{\"Children\":[" + Nodes("a", 8) + ",[]," + Nodes("b", 8) + "]}",
      "{\"Size\":1.5,\"Children\":[" + Nodes("a", 8) + ",{\"Name\":1}]}",
      "{\"Children\":[" + Nodes("a", 8) + "],\"Size\":\"x\"}",
      "{\"Children\":[" + Nodes("a", 8) + "]",
      "{\"Children\":[" + Nodes("a", 8) + std::string("\0", 1) + "]}",
      "{\"Children\":[" + Nodes("a", 8),
      // Duplicate lists: the later one wins, runs in the earlier one or not.
      "{\"Children\":[" + Nodes("a", 8) + "],\"Children\":[" + Nodes("b", 8) + "]}",
      "{\"Children\":[" + Nodes("a", 8) + "],\"Children\":null}",
      // The nesting limit inside a run and around it.
      "{\"Children\":[" + Nodes("a", 3) + ",{\"X\":" + std::string(62, '[') + std::string(62, ']') + "}]}",
      "{\"Children\":[" + Nodes("a", 3) + ",{\"X\":" + std::string(61, '[') + std::string(61, ']') + "}]}",
  };
  std::string nested = "{}";
  for (int d = 0; d < 31; ++d) nested = "{\"Children\":[" + Node("s") + "," + nested + "]}";
  texts.push_back(nested);
  texts.push_back("{\"Children\":[" + nested + "]}");
  for (unsigned seed = 1; seed <= 6; ++seed) texts.push_back(RandomText(seed).Make(400));

  for (const std::string& text : texts) {
    const std::string whole = Outcome(text, 0);
    for (const std::size_t runBytes : {1u, 3u, 50u, 300u, 4000u}) {
      SCOPED_TRACE(text.substr(0, 80) + " / run bytes " + std::to_string(runBytes));
      EXPECT_EQ(Outcome(text, runBytes), whole);
      EXPECT_EQ(Outcome(text, runBytes, {1, 7, 64}), whole);
    }
  }
}

TEST(SnapshotTextRuns, DamagedTextsAreRejectedAtTheSameByte) {
  // Every kind of damage at random places of a random text: dropped, doubled and changed bytes.
  std::mt19937 random(7);
  const std::string text = RandomText(99).Make(300);
  const char kBytes[] = "{}[],:\"\\ 0a\x00\xC3";
  for (int round = 0; round < 300; ++round) {
    std::string damaged = text;
    const std::size_t at = random() % damaged.size();
    switch (random() % 3) {
      case 0: damaged.erase(at, 1 + random() % 3); break;
      case 1: damaged.insert(at, damaged.substr(at, 1 + random() % 20)); break;
      default: damaged[at] = kBytes[random() % (sizeof kBytes - 1)]; break;
    }
    const std::string whole = Outcome(damaged, 0);
    for (const std::size_t runBytes : {1u, 40u, 1000u}) {
      SCOPED_TRACE("round " + std::to_string(round) + " / run bytes " + std::to_string(runBytes));
      ASSERT_EQ(Outcome(damaged, runBytes), whole);
    }
  }
}

TEST(SnapshotTextRuns, ASourceThatFailsComesAfterTheFaultsBeforeIt) {
  // Cut anywhere, with or without a fault in what came before the cut (held back by the splitter or
  // not): the fault when there is one, else the source's failure.
  const std::string clean = "{\"Children\":[" + Nodes("a", 12, Nodes("b", 2)) + "]}";
  const std::string faulty = "{\"Children\":[" + Nodes("a", 6) + ",{\"Name\":1}," + Nodes("b", 6) + "]}";
  for (const std::string& text : {clean, faulty}) {
    for (std::size_t cut = 0; cut < text.size(); cut += 97) {
      const std::string whole = Outcome(text, 0, {4096}, cut);
      for (const std::size_t runBytes : {1u, 200u, 5000u}) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " / run bytes " + std::to_string(runBytes));
        EXPECT_EQ(Outcome(text, runBytes, {4096}, cut), whole);
        EXPECT_EQ(Outcome(text, runBytes, {13, 1}, cut), whole);
      }
    }
  }
}

TEST(SnapshotTextSplitter, HoldsLittleWhateverFollowsAnElement) {
  // Complete elements and then megabytes of blanks: reading on must not keep them all.
  const std::string text = "{\"Children\":[{}" + std::string(8 << 20, ' ') + "]}";
  PiecewiseSource source(text, {64 * 1024});
  SnapshotTextSplitter splitter(source, 1000, [](const SnapshotTextSplitter::Run&) {});
  char buffer[64 * 1024];
  std::size_t yielded = 0;
  for (std::size_t n; (n = splitter.Read(buffer, sizeof buffer)) != 0;) {
    yielded += n;
    ASSERT_LT(source.Position() - yielded, 2u << 20) << "held ahead of what was yielded";
  }
  EXPECT_EQ(yielded, text.size());
}

TEST(SnapshotTextRuns, ALargeTreeComesBackWhole) {
  // Many runs at the default size, read while the pool is busy with them.
  const std::string text = RandomText(2024).Make(60'000);
  ASSERT_GT(text.size(), 8 * kSnapshotRunBytes);
  EXPECT_EQ(Outcome(text, kSnapshotRunBytes), Outcome(text, 0));
}

}  // namespace
}  // namespace zentorra
