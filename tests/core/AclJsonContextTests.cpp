/*
 * Tests the snapshot text format from both sides: WriteText turns an AclNode tree into compact,
 * printable-ASCII JSON, and ReadText parses any RFC 8259 text of the node shape back into a tree,
 * or throws SnapshotFileError with a reason and a byte offset. Most checks are round trips: a text
 * is read, written again and compared with the writer's own form, so that form serves as the one
 * canonical text. The cases cover escaping, integer limits, null against empty texts, duplicate
 * and unknown members, ill-formed UTF-8 and lone surrogates, and the limit of 64 nested
 * containers, which writing, reading and CheckNesting all enforce.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "Models/AclJsonContext.h"
#include "Models/NodeStatus.h"
#include "Models/SnapshotFileError.h"
#include "SnapshotTestSupport.h"

namespace zentorra {
namespace {

using testing::Canonical;
using testing::Chain;
using testing::ExampleSnapshot;
using testing::kExampleText;
using testing::MakeRule;
using testing::ReadText;
using testing::WriteText;

// The text of a fresh node whose name is `escapedName` as written.
std::string NodeText(const std::string& escapedName) {
  // The members come in the writer's fixed order, and each one after Name holds what a default
  // AclNode writes: an empty path and lists, zero counts, false, and null for both status members.
  return "{\"Name\":\"" + escapedName +
         "\",\"RelativePath\":\"\",\"IsDirectory\":false,\"Rules\":[],\"Children\":[],\"Size\":0,\"FileCount\":0,"
         "\"DirectoryCount\":0,\"StatusIcon\":null,\"StatusColor\":null}";
}

TEST(AclJsonWrite, ExampleSnapshotByteForByteAndBack) {
  const AclNodePtr example = ExampleSnapshot();
  // The writer must give the stored example byte for byte, so any change to member order, escaping
  // or number form shows up here.
  EXPECT_EQ(WriteText(*example), kExampleText);

  const AclNodePtr read = ReadText(kExampleText);
  ASSERT_TRUE(read);
  // Writing what was read gives back the same text, so reading keeps everything the writer puts
  // out.
  EXPECT_EQ(WriteText(*read), kExampleText);
  ASSERT_EQ(read->Children.size(), 1u);
  const AclNode& file = *read->Children[0];
  EXPECT_EQ(file.Name, "\u5831\u544A.txt");
  EXPECT_EQ(read->StatusIcon.Load(), NodeStatus::Mismatch().Icon);  // interned: same handle
  EXPECT_EQ(file.StatusColor.Load(), NodeStatus::Missing().Color);
  // The shared list comes back as two lists of their own with equal content.
  EXPECT_NE(read->Rules.get(), file.Rules.get());
  ASSERT_EQ(file.Rules->size(), 1u);
  EXPECT_EQ((*file.Rules)[0].Identity, (*read->Rules)[0].Identity);
  // MatchKey gives the SID when one is present; when the SID is absent, as in the next test, it
  // gives the Identity.
  EXPECT_EQ((*file.Rules)[0].MatchKey(), "S-1-5-32-545");
}

TEST(AclJsonWrite, EscapesEachCharacterByTheTable) {
  struct Case {
    std::string raw;
    std::string written;
  };
  const Case cases[] = {
      {"Read & Execute", R"(Read \u0026 Execute)"},
      {"\"'+<>`", R"(\u0022\u0027\u002B\u003C\u003E\u0060)"},
      {"a\\b\\c", R"(a\\b\\c)"},
      {"\b\t\n\f\r", R"(\b\t\n\f\r)"},
      {std::string("\0\x01\x1B\x1F\x7F", 5), R"(\u0000\u0001\u001B\u001F\u007F)"},
      {" !#$%()*,-./09:;=?@AZ[]^_az{|}~", " !#$%()*,-./09:;=?@AZ[]^_az{|}~"},
      {"\u00E9\u07FF\u0800", R"(\u00E9\u07FF\u0800)"},
      {"\u5831\u544A", R"(\u5831\u544A)"},
      {"\u26A0\uFE0F\u274C\u2795\u2705", R"(\u26A0\uFE0F\u274C\u2795\u2705)"},
      {"\U0001F600\U0010FFFF\uFFFF", R"(\uD83D\uDE00\uDBFF\uDFFF\uFFFF)"},
      // Ill-formed UTF-8, one U+FFFD per maximal subpart, as comparison reads it.
      {"a\xFF" "b", R"(a\uFFFDb)"},
      {"\xED\xA0\x80", R"(\uFFFD\uFFFD\uFFFD)"},  // an encoded lone surrogate
      {"\xE5\xA0", R"(\uFFFD)"},                  // a sequence cut short
      {"\xC0\xAF", R"(\uFFFD\uFFFD)"},            // overlong
      {"\xF4\x90\x80\x80", R"(\uFFFD\uFFFD\uFFFD\uFFFD)"},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    AclNode node;
    node.Name = c.raw;
    const std::string text = WriteText(node);
    EXPECT_EQ(text, NodeText(c.written));
    // Every byte of the output is printable ASCII, whatever bytes the name held.
    for (char ch : text) EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E);
    const AclNodePtr back = ReadText(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Name, Canonical(c.raw));
  }
}

TEST(AclJsonWrite, IntegersNullsAndAbsentTextsRoundTrip) {
  AclNode root;
  root.Size = std::numeric_limits<std::int64_t>::min();
  root.FileCount = std::numeric_limits<std::int32_t>::max();
  root.DirectoryCount = std::numeric_limits<std::int32_t>::min();
  // The first rule has an absent Sid and RawRights, and the second has empty ones, so the two must
  // stay apart through a round trip.
  root.Rules = std::make_shared<const std::vector<AclRule>>(
      std::vector<AclRule>{MakeRule("Everyone", "", nullptr, nullptr), MakeRule("", "x", "", "")});
  auto child = std::make_unique<AclNode>();
  child->Size = std::numeric_limits<std::int64_t>::max();
  child->FileCount = -1;
  root.Children.push_back(std::move(child));
  root.Children.push_back(std::make_unique<AclNode>());

  const std::string text = WriteText(root);
  // The edge values are written in full decimal, with no exponent and no clipping to a narrower
  // width.
  EXPECT_NE(text.find(R"("Size":-9223372036854775808,"FileCount":2147483647,"DirectoryCount":-2147483648,)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("Size":9223372036854775807,"FileCount":-1,"DirectoryCount":0,)"), std::string::npos);
  // An absent text is written as null, while an empty text is written as "".
  EXPECT_NE(text.find(R"({"Identity":"Everyone","Rights":"","Sid":null,"RawRights":null})"), std::string::npos);
  EXPECT_NE(text.find(R"({"Identity":"","Rights":"x","Sid":"","RawRights":""})"), std::string::npos);
  EXPECT_NE(text.find(R"("StatusColor":null},{"Name")"), std::string::npos) << "siblings are separated by one comma";

  const AclNodePtr back = ReadText(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(WriteText(*back), text);
  const AclRule& absent = (*back->Rules)[0];
  // A null read back stays absent rather than turning into an empty text.
  EXPECT_TRUE(absent.Sid.IsAbsent());
  EXPECT_TRUE(absent.RawRights.IsAbsent());
  // With the SID absent, MatchKey falls back to the Identity.
  EXPECT_EQ(absent.MatchKey(), "Everyone");
  const AclRule& empty = (*back->Rules)[1];
  EXPECT_TRUE(empty.Sid.HasValue());
  EXPECT_TRUE(empty.RawRights.HasValue());
}

// Texts the writer never makes but RFC 8259 allows, each read to the snapshot of `same`.
TEST(AclJsonRead, AcceptsAnyConformingTextOfTheSameShape) {
  const std::string compact(kExampleText);
  struct Case {
    const char* what;
    std::string text;
    std::string same;  // the compact text of the expected snapshot
  };
  // Each case reads to the same tree as its expected compact text. Unknown members of any kind and
  // a MatchKey member are skipped, later duplicates replace earlier ones whole, nulls and missing
  // members leave a new record's values, -0 is allowed inside an unknown member, and member names
  // are matched after their escapes are decoded.
  const Case cases[] = {
      {"whitespace, literal characters, lower-case escapes, escaped solidus",
       " \r\n\t{ \"Name\" : \"Projects\" ,\n \"RelativePath\":\".\",\"IsDirectory\":true,\n"
       "  \"Rules\" : [ { \"Identity\" : \"BUILTIN\\\\Users\", \"Rights\":\"Read & Execute\",\n"
       "   \"Sid\":\"S-1-5-32-545\",\"RawRights\":\"ReadAndExecute\" } ],\n"
       "  \"Children\":[{\"Name\":\"\xE5\xA0\xB1\\u544a.txt\",\"RelativePath\":\"\\u5831\xE5\x91\x8A.txt\",\n"
       "   \"IsDirectory\":false,\"Rules\":[{\"Identity\":\"BUILTIN\\u005cUsers\",\"Rights\":\"Read \\u0026 Execute\",\n"
       "   \"Sid\":\"S-1-5-32-545\",\"RawRights\":\"ReadAndExecute\"}],\"Children\":[ ],\"Size\":1536,\n"
       "   \"FileCount\":1,\"DirectoryCount\":0,\"StatusIcon\":\"\xE2\x9A\xA0\\ufe0f\",\"StatusColor\":\"DarkOrange\"}],\n"
       "  \"Size\":1536,\"FileCount\":1,\"DirectoryCount\":0,\"StatusIcon\":\"\\u274c\",\"StatusColor\":\"Red\\/\"\n}\n\n",
       std::string(kExampleText).replace(compact.rfind("Red"), 3, "Red/")},
      {"byte-order mark", "\xEF\xBB\xBF" + compact, compact},
      {"members in any order, unknown members of any kind, MatchKey",
       R"({"X":{"a":[1,{"b":null}],"c":"\u0026"},"StatusColor":null,"Size":5,"Rules":[{"MatchKey":"k",)"
       R"("RawRights":null,"Sid":null,"Rights":"R","Identity":"I","Extra":[[]]}],"Name":"n","Y":-1.5e3,"Z":true})",
       R"({"Name":"n","RelativePath":"","IsDirectory":false,"Rules":[{"Identity":"I","Rights":"R","Sid":null,)"
       R"("RawRights":null}],"Children":[],"Size":5,"FileCount":0,"DirectoryCount":0,"StatusIcon":null,)"
       R"("StatusColor":null})"},
      {"later duplicates win, lists replaced whole",
       R"({"Size":1,"Size":2,"Rules":[{"Identity":"a"},{"Identity":"b"}],"Rules":[{"Identity":"c"}],)"
       R"("Children":[{"Name":"x"},{"Name":"y"}],"Children":[{"Name":"z"}],"Name":"p","Name":"q"})",
       R"({"Name":"q","RelativePath":"","IsDirectory":false,"Rules":[{"Identity":"c","Rights":"","Sid":null,)"
       R"("RawRights":null}],"Children":[{"Name":"z","RelativePath":"","IsDirectory":false,"Rules":[],)"
       R"("Children":[],"Size":0,"FileCount":0,"DirectoryCount":0,"StatusIcon":null,"StatusColor":null}],"Size":2,)"
       R"("FileCount":0,"DirectoryCount":0,"StatusIcon":null,"StatusColor":null})"},
      {"missing members and nulls give the values of a new record",
       R"({"Name":null,"RelativePath":null,"Rules":[{"Identity":null,"Rights":null,"Sid":null}],)"
       R"("Children":null,"StatusIcon":null})",
       R"({"Name":"","RelativePath":"","IsDirectory":false,"Rules":[{"Identity":"","Rights":"","Sid":null,)"
       R"("RawRights":null}],"Children":[],"Size":0,"FileCount":0,"DirectoryCount":0,"StatusIcon":null,)"
       R"("StatusColor":null})"},
      {"a null list after a full one empties it", R"({"Rules":[{}],"Rules":null,"Children":[{}],"Children":null})",
       NodeText("")},
      {"integers at the edges of their widths, minus zero",
       R"({"Size":-9223372036854775808,"FileCount":-2147483648,"DirectoryCount":2147483647,"Name":"",)"
       R"("IsDirectory":false,"X":-0})",
       R"({"Name":"","RelativePath":"","IsDirectory":false,"Rules":[],"Children":[],)"
       R"("Size":-9223372036854775808,"FileCount":-2147483648,"DirectoryCount":2147483647,"StatusIcon":null,)"
       R"("StatusColor":null})"},
      {"a member name spelled with escapes", R"({"\u004Eame":"n","Si\u007Ae":7})",
       R"({"Name":"n","RelativePath":"","IsDirectory":false,"Rules":[],"Children":[],"Size":7,"FileCount":0,)"
       R"("DirectoryCount":0,"StatusIcon":null,"StatusColor":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AclNodePtr read;
    // If any case throws, the loop stops here and the trace names the case that did.
    ASSERT_NO_THROW(read = ReadText(c.text));
    ASSERT_TRUE(read);
    // Comparing the rewritten text checks every member of the tree at once.
    EXPECT_EQ(WriteText(*read), c.same);
  }
}

TEST(AclJsonRead, TheTextNullGivesNoSnapshot) {
  // A text holding only the literal null, even with a byte-order mark and whitespace around it,
  // gives no tree instead of an error.
  EXPECT_EQ(ReadText("null"), nullptr);
  EXPECT_EQ(ReadText("\xEF\xBB\xBF \n null \n"), nullptr);
}

TEST(AclJsonRead, RejectsWholeTextWithReasonAndOffset) {
  struct Case {
    std::string text;
    const char* reason;  // a part of the message
  };
  // The reason fragments sort the failures. "empty" is a text with no value, "byte" is a syntax
  // error at a byte (comments, trailing commas, leading zeros, plus signs, NaN, single quotes, raw
  // tabs, bad escapes, a text cut short), "root" is anything after the first value, and a quoted
  // member name marks a value of the wrong kind. Integer members accept only plain integer syntax,
  // so 1.0 and 1e3 fail, and they reject null, although text and list members accept it.
  const Case cases[] = {
      {"", "empty"},
      {"   ", "empty"},
      {R"({"Name":"a"/*c*/})", "byte"},
      {"// c\n{}", "byte"},
      {R"({"Name":"a",})", "byte"},
      {R"({"Rules":[{},]})", "byte"},
      {"{} {}", "root"},
      {"{}x", "root"},
      {"null null", "root"},
      {std::string("{}\0{}", 5), "root"},  // a NUL byte is not the end of the text
      {R"({"Size":1.0})", "\"Size\""},
      {R"({"Size":1e3})", "\"Size\""},
      {R"({"Size":"12"})", "\"Size\""},
      {R"({"Size":9223372036854775808})", "signed 64-bit"},
      {R"({"Size":-9223372036854775809})", "signed 64-bit"},
      {R"({"Size":null})", "\"Size\""},
      {R"({"Size":01})", "byte"},
      {R"({"Size":+1})", "byte"},
      {R"({"Size":NaN})", "byte"},
      {R"({"FileCount":2147483648})", "signed 32-bit"},
      {R"({"DirectoryCount":-2147483649})", "signed 32-bit"},
      {R"({"IsDirectory":null})", "\"IsDirectory\""},
      {R"({"IsDirectory":0})", "\"IsDirectory\""},
      {R"({"IsDirectory":"true"})", "\"IsDirectory\""},
      {R"({"Name":1})", "\"Name\""},
      {R"({"Name":{}})", "\"Name\""},
      {R"({"StatusIcon":[]})", "\"StatusIcon\""},
      {R"({"Rules":{}})", "\"Rules\""},
      {R"({"Children":"x"})", "\"Children\""},
      {R"({"Rules":[null]})", "\"Rules\""},
      {R"({"Children":[null]})", "\"Children\""},
      {R"({"Children":[[]]})", "\"Children\""},
      {R"({"Rules":[{"Identity":true}]})", "\"Identity\""},
      {R"({"Rules":[{"Sid":5}]})", "\"Sid\""},
      {"[]", "node object"},
      {"\"x\"", "node object"},
      {"1", "node object"},
      {"true", "node object"},
      {"{'Name':1}", "byte"},
      {"{\"Name\":\"a\tb\"}", "byte"},  // a raw control character in a string
      {R"({"Name":"a")", "byte"},
      {"{\"Name\":\"\xFF\"}", "encoding"},
      {"{\"Name\":\"\xC0\xAF\"}", "encoding"},
      {"{\"Name\":\"\xED\xA0\x80\"}", "encoding"},
      {"{\"Name\":\"\xF4\x90\x80\x80\"}", "encoding"},
      {"{\"N\xE5\xA0\":1}", "encoding"},
      {R"({"Name":"\uD800\uZZZZ"})", "byte"},
      {R"({"Name":"\u12"})", "byte"},
      {R"({"Name":"\x"})", "byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ReadText(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const SnapshotFileError& e) {
      const std::string message = e.what();
      // Every message must carry an offset as well as its reason, so a user can find the fault in
      // the file.
      EXPECT_NE(message.find("at byte"), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
}

// An escape of half a surrogate pair stands for U+FFFD, as the writer reads an ill-formed name.
TEST(AclJsonRead, ALoneSurrogateEscapeIsAReplacementCharacter) {
  const std::string fffd = "\xEF\xBF\xBD";
  // Each unpaired half becomes one U+FFFD, two high halves in a row become two, and a valid pair
  // after a lone low half is still decoded. An escaped backslash between two halves keeps them
  // from pairing.
  const std::pair<std::string, std::string> cases[] = {
      {R"(\uD800)", fffd},
      {R"(\uDC00)", fffd},
      {R"(\udbff\uDBFF)", fffd + fffd},
      {R"(\uD800\u0041)", fffd + "A"},
      {R"(\uDFFF\uD83D\uDE00)", fffd + "\U0001F600"},
      {R"(\uD83D\uDE00)", "\U0001F600"},  // a pair stays a pair
      {R"(\uD800\\uDC00)", fffd + "\\uDC00"},
      {R"(\\uD800)", "\\uD800"},  // an escaped backslash, then letters
      {R"(a\uD800)", "a" + fffd},
  };
  for (const auto& [escaped, name] : cases) {
    SCOPED_TRACE(escaped);
    // The same escape sits in Name, in a Sid, and in the name and value of an unknown member, so
    // skipped strings are checked and decoded by the same rules without failing.
    const AclNodePtr read = ReadText(R"({"Name":")" + escaped + R"(","Rules":[{"Sid":")" + escaped +
                                     R"("}],"X":{")" + escaped + R"(":[")" + escaped + R"("]}})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Name, name);
    EXPECT_EQ((*read->Rules)[0].Sid.View(), name);
  }
}

// Bytes that are no UTF-8 are named, with the offset of the first of them in the text.
TEST(AclJsonRead, InvalidUtf8IsRejectedAtItsFirstByte) {
  // Offsets count raw bytes from 0. In the first case the bytes {"Name":"ab take offsets 0 to 10,
  // so FF is at 11. In the second case the escapes count at their written length, which puts FF at
  // 17. A byte cut off by a byte that cannot follow it is named alone, as C3, ED and F4 are. A
  // sequence cut short by the closing quote is named whole, as E5 A0 is, and the valid three-byte
  // character at 9 to 11 pushes F4 to 12.
  const std::pair<std::string, std::string> cases[] = {
      {"{\"Name\":\"ab\xFF\xFE\"}", "at byte 11: A string is not valid UTF-8 (the byte FF,"},
      {"{\"Name\":\"\\u00e9\\\\\xFF\"}", "at byte 17: A string is not valid UTF-8 (the byte FF,"},
      {"{\"Name\":\"Root\",\"Junk\":[\"\xC3\x28\"]}", "at byte 24: A string is not valid UTF-8 (the byte C3,"},
      {"{\"Name\":\"\xED\xA0\x80\"}", "at byte 9: A string is not valid UTF-8 (the byte ED,"},
      {"{\"N\xE5\xA0\":1}", "at byte 3: A string is not valid UTF-8 (the bytes E5 A0,"},
      {"{\"Name\":\"\xE2\x82\xAC\xF4\x90\"}", "at byte 12: A string is not valid UTF-8 (the byte F4,"},
  };
  for (const auto& [text, reason] : cases) {
    SCOPED_TRACE(text);
    try {
      ReadText(text);
      ADD_FAILURE() << "accepted";
    } catch (const SnapshotFileError& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
}

// The deepest object in a text, as the writer nests it, for a chain `depth` levels deep.
std::string NestedChildren(int depth, const std::string& deepest) {
  std::string text;
  // Each level opens an object and its Children list, so a depth of d puts the deepest object at
  // container level 2d+1, which is 63 for d = 31.
  for (int d = 0; d < depth; ++d) text += R"({"Children":[)";
  text += deepest;
  for (int d = 0; d < depth; ++d) text += "]}";
  return text;
}

TEST(AclJsonNesting, SixtyFourContainersAtMost) {
  // 31 levels down: the node (level 63) with its empty lists (64) fits; with a rule (65) it does not.
  const AclNodePtr fits = Chain(31, false);
  std::string text;
  ASSERT_NO_THROW(text = WriteText(*fits));
  AclNodePtr back;
  ASSERT_NO_THROW(back = ReadText(text));
  EXPECT_EQ(WriteText(*back), text);
  // CheckNesting gives the same verdict as the writer without writing anything.
  EXPECT_NO_THROW(AclJsonContext::Default().CheckNesting(*fits));

  const AclNodePtr ruled = Chain(31, true);
  EXPECT_THROW(WriteText(*ruled), SnapshotFileError);
  EXPECT_THROW(AclJsonContext::Default().CheckNesting(*ruled), SnapshotFileError);
  // One level less puts the node at 61, its Rules list at 62 and the rule object at 63, so it
  // fits.
  const AclNodePtr ruled30 = Chain(30, true);
  ASSERT_NO_THROW(text = WriteText(*ruled30));
  ASSERT_NO_THROW(back = ReadText(text));
  EXPECT_EQ(WriteText(*back), text);

  const AclNodePtr tooDeep = Chain(32, false);
  try {
    WriteText(*tooDeep);
    ADD_FAILURE() << "written";
  } catch (const SnapshotFileError& e) {
    // The message names the limit itself.
    EXPECT_NE(std::string(e.what()).find("64"), std::string::npos);
  }
  EXPECT_THROW(AclJsonContext::Default().CheckNesting(*tooDeep), SnapshotFileError);

  // Reading counts every container, skipped ones too.
  EXPECT_NO_THROW(ReadText(NestedChildren(31, R"({"Rules":[],"Children":[]})")));
  // The empty rule object sits at level 65.
  EXPECT_THROW(ReadText(NestedChildren(31, R"({"Rules":[{}]})")), SnapshotFileError);
  EXPECT_THROW(ReadText(NestedChildren(32, "{}")), SnapshotFileError);
  // The root object counts as 1, so 63 brackets reach 64 and fit, while 64 brackets reach 65 and
  // fail, even inside a member that is skipped.
  EXPECT_NO_THROW(ReadText(R"({"X":)" + std::string(63, '[') + std::string(63, ']') + "}"));
  EXPECT_THROW(ReadText(R"({"X":)" + std::string(64, '[') + std::string(64, ']') + "}"), SnapshotFileError);
  // Far deeper than any stack could follow: stopped at the limit, not by running out of stack.
  EXPECT_THROW(ReadText(R"({"X":)" + std::string(1'000'000, '[')), SnapshotFileError);
}

TEST(AclJsonNesting, AVeryDeepTreeFailsCleanly) {
  const AclNodePtr deep = Chain(200'000, false);
  StringSink sink;
  // Both the writer and the check throw for a chain of 200,000 levels.
  EXPECT_THROW(AclJsonContext::Default().Write(*deep, sink), SnapshotFileError);
  EXPECT_THROW(AclJsonContext::Default().CheckNesting(*deep), SnapshotFileError);
  // What came before the failure has reached the sink.
  EXPECT_EQ(sink.Text().rfind(R"({"Name":"","RelativePath":"")", 0), 0u);
}

}  // namespace
}  // namespace zentorra
