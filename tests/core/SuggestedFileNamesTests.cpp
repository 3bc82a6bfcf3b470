/*
 * Checks the snapshot name helpers: a suggested name joins a prefix, the last folder of a path and
 * a local time stamp, and a picked path gains ".json.gz" unless it already ends so, compared
 * without regard to case.
 */
#include "Helpers/SuggestedFileNames.h"

#include <ctime>

#include <gtest/gtest.h>

namespace zentorra {
namespace {

TEST(SnapshotFileName, SuggestedNameJoinsFolderAndLocalTime) {
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0, so this is 15 March 2026, 14:25:01, written as
  // 260315_142501.
  when.tm_year = 2026 - 1900;
  when.tm_mon = 3 - 1;
  when.tm_mday = 15;
  when.tm_hour = 14;
  when.tm_min = 25;
  when.tm_sec = 1;
  EXPECT_EQ(SuggestedSnapshotName("Source(", "/data/Projects", TimeStamp(when)), "Source(Projects)_260315_142501");
  EXPECT_EQ(SuggestedSnapshotName("Dest(", "", TimeStamp(when)), "Dest(Unknown)_260315_142501");
}

TEST(SnapshotFileName, PickedNamesEndInTheSnapshotExtension) {
  const struct {
    const char* Picked;
    const char* Saved;
  } cases[] = {
      {"/d/a.json.gz", "/d/a.json.gz"},       {"/d/a.JSON.GZ", "/d/a.JSON.GZ"},
      {"/d/a.Json", "/d/a.Json.gz"},          {"/d/a.gz", "/d/a.gz.json.gz"},
      {"/d/a.txt", "/d/a.txt.json.gz"},       {"/d/a", "/d/a.json.gz"},
      {"", ".json.gz"},                       {"json.gz", "json.gz.json.gz"},
      {"/d/a.j\u017Fon.gz", "/d/a.j\u017Fon.gz"},  // the long s is an "S" when case is ignored
  };
  for (const auto& c : cases) EXPECT_EQ(WithSnapshotExtension(c.Picked), c.Saved) << c.Picked;
}

}  // namespace
}  // namespace zentorra
