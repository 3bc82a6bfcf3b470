#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <latch>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "Models/ScanErrorItem.h"

namespace zentorra {
namespace {

// Every field names its record's id, and is long enough that building a copy of it takes a while:
// a record copied while it is still being built shows fields of different ids, or empty ones.
std::string Field(char tag, int id) {
  std::string text = tag + std::to_string(id) + ':';
  text.append(400, static_cast<char>('a' + id % 26));
  return text;
}

ScanErrorItem Record(int id) { return {Field('T', id), Field('P', id), Field('M', id)}; }

// The id that all three fields of `record` spell out in full, or -1 when they do not agree.
int WholeRecordId(const ScanErrorItem& record) {
  const std::string& type = record.ItemType;
  const std::size_t colon = type.find(':');
  int id = -1;
  if (colon == std::string::npos || colon < 2 ||
      std::from_chars(type.data() + 1, type.data() + colon, id).ptr != type.data() + colon)
    return -1;
  const ScanErrorItem expected = Record(id);
  const bool whole = type == expected.ItemType && record.TargetPath == expected.TargetPath &&
                     record.ErrorMessage == expected.ErrorMessage;
  return whole ? id : -1;
}

// Scan workers add records while an export copies the bag. Each copy may hold any subset of the
// records, in any order, but only whole ones; once the adders are done the bag holds each record once.
TEST(ScanErrorBag, CopiesTakenDuringAddsHoldOnlyWholeRecords) {
  constexpr int kAdders = 4;
  constexpr int kRecordsPerAdder = 200;
  constexpr int kRounds = 20;
  int brokenRecords = 0;
  int copiesTaken = 0;
  for (int round = 0; round < kRounds; ++round) {
    ScanErrorBag bag;
    std::latch start(kAdders + 1);
    std::atomic<int> addersLeft{kAdders};
    std::vector<std::jthread> adders;
    for (int adder = 0; adder < kAdders; ++adder)
      adders.emplace_back([&, adder] {
        start.arrive_and_wait();
        for (int i = 0; i < kRecordsPerAdder; ++i) bag.Add(Record(adder * kRecordsPerAdder + i));
        addersLeft.fetch_sub(1);
      });
    start.arrive_and_wait();
    while (addersLeft.load() > 0) {
      for (const ScanErrorItem& record : bag.Snapshot()) brokenRecords += WholeRecordId(record) < 0;
      ++copiesTaken;
    }
    adders.clear();

    std::vector<int> ids;
    for (const ScanErrorItem& record : bag.Snapshot()) ids.push_back(WholeRecordId(record));
    std::sort(ids.begin(), ids.end());
    std::vector<int> expected(kAdders * kRecordsPerAdder);
    std::iota(expected.begin(), expected.end(), 0);
    ASSERT_EQ(ids, expected) << "round " << round;
    EXPECT_EQ(bag.size(), expected.size());
  }
  EXPECT_EQ(brokenRecords, 0) << "in " << copiesTaken << " copies";
}

}  // namespace
}  // namespace zentorra
