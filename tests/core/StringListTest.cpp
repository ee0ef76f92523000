#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/Format.hpp"
#include "core/StringList.hpp"

namespace pellmark::core {
namespace {

using ::testing::ElementsAre;

struct CompareCase {
  const char* a;
  const char* b;
  int sign;
};

TEST(StringList, CompareTextIgnoresAsciiCaseOnly) {
  const CompareCase cases[] = {
      {"", "", 0},
      {"abc", "ABC", 0},
      {"PassList.TXT", "passlist.txt", 0},
      {"abc", "abd", -1},
      {"ABC", "abd", -1},  // case folded before comparing, not after
      {"ab", "abc", -1},   // a prefix comes first
      {"abc", "ab", 1},
      {"", "a", -1},
      {"_", "a", -1},  // folded to lower case: '_' lies below every letter
      {"Z", "_", 1},
      {"  1323000", "  5000000", -1},
      {"z", "\xc3\xa9", -1},         // bytes compared unsigned
      {"\xc3\x89", "\xc3\xa9", -1},  // no folding beyond ASCII
  };
  for (const CompareCase& c : cases) {
    const int result = CompareText(c.a, c.b);
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

// Counts the records alive, to see who frees them.
struct Counted : StringList::Record {
  explicit Counted(std::string n, int* alive) : name(std::move(n)), alive(alive) { ++*alive; }
  ~Counted() override { --*alive; }
  std::string name;
  int* alive;
};

std::vector<std::string> RecordNames(const StringList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.ObjectAs<Counted>(i)->name);
  return names;
}

TEST(StringList, SortedAddsCaseInsensitivelyAndEqualKeysGoFirst) {
  StringList list(true, TDuplicates::dupAccept);
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("A"), 0);
  EXPECT_EQ(list.Add("c"), 2);
  EXPECT_EQ(list.Add("B"), 1);  // before the "b" already held
  EXPECT_THAT(list.Strings(), ElementsAre("A", "B", "b", "c"));
}

TEST(StringList, CandidatesOfEqualSizeAreTakenInTheOrderFound) {
  // Keys as discovery makes them; the run takes the entries from the last to the first.
  int alive = 0;
  StringList candidates(true, TDuplicates::dupAccept);
  const std::pair<const char*, int64_t> found[] = {{"a", 2000000}, {"b", 5000000}, {"c", 2000000}};
  for (const auto& [name, size] : found)
    candidates.Add(Format("%9d", size), std::make_unique<Counted>(name, &alive));
  std::vector<std::string> processed = RecordNames(candidates);
  std::reverse(processed.begin(), processed.end());
  EXPECT_THAT(processed, ElementsAre("b", "a", "c"));

  StringList bitmaps(true, TDuplicates::dupAccept);  // every key a single blank
  for (const char* name : {"x.bmp", "y.bmp", "z.wav"})
    bitmaps.Add(" ", std::make_unique<Counted>(name, &alive));
  processed = RecordNames(bitmaps);
  std::reverse(processed.begin(), processed.end());
  EXPECT_THAT(processed, ElementsAre("x.bmp", "y.bmp", "z.wav"));
}

TEST(StringList, DuplicateFreeListDropsEqualKeyAndItsRecord) {
  int alive = 0;
  StringList lines(true, TDuplicates::dupIgnore);
  EXPECT_EQ(lines.Add("06151230 S 15 NOAA 14", std::make_unique<Counted>("first", &alive)), 0);
  EXPECT_EQ(lines.Add("06151230 s 15 noaa 14", std::make_unique<Counted>("second", &alive)), -1);
  EXPECT_EQ(lines.Add("06151100 N 12 METEOR 3-5"), 0);
  EXPECT_THAT(lines.Strings(), ElementsAre("06151100 N 12 METEOR 3-5", "06151230 S 15 NOAA 14"));
  EXPECT_EQ(lines.ObjectAs<Counted>(1)->name, "first");
  EXPECT_EQ(alive, 1);
}

TEST(StringList, UnsortedAppendsAndKeepsDuplicates) {
  StringList list;
  EXPECT_FALSE(list.Sorted());
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("a"), 1);
  EXPECT_EQ(list.Add("B"), 2);
  EXPECT_THAT(list.Strings(), ElementsAre("b", "a", "B"));
  EXPECT_EQ(list.IndexOf("A"), 1);
  EXPECT_EQ(list.IndexOf("b"), 0);
  EXPECT_EQ(list.IndexOf("c"), -1);
}

TEST(StringList, IndexOfFindsFirstEqualKeyInSortedList) {
  StringList list(true, TDuplicates::dupAccept);
  for (const char* text : {"m", "M", "a", "z", "m"}) list.Add(text);
  EXPECT_EQ(list.IndexOf("m"), 1);
  EXPECT_EQ(list.IndexOf("A"), 0);
  EXPECT_EQ(list.IndexOf("Z"), 4);
  EXPECT_EQ(list.IndexOf("n"), -1);
  EXPECT_EQ(list.IndexOf(""), -1);
  EXPECT_EQ(list.IndexOf("zz"), -1);
}

TEST(StringList, ClearDeleteAndDestructionFreeRecords) {
  int alive = 0;
  {
    StringList list;
    list.Add("a", std::make_unique<Counted>("a", &alive));
    list.Add("none");
    list.Add("b", std::make_unique<Counted>("b", &alive));
    list.Delete(0);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(list[0], "none");
    EXPECT_EQ(list.Object(0), nullptr);
    list.Clear();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(list.Count(), 0);
    list.Add("c", std::make_unique<Counted>("c", &alive));
    StringList moved = std::move(list);
    EXPECT_EQ(moved.ObjectAs<Counted>(0)->name, "c");
  }
  EXPECT_EQ(alive, 0);
}

TEST(StringList, IndexOutOfRangeThrows) {
  StringList list;
  list.Add("a");
  EXPECT_THROW(list[1], std::out_of_range);
  EXPECT_THROW(list.Object(-1), std::out_of_range);
  try {
    list.Delete(5);
    ADD_FAILURE() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (5)");
  }
}

// Many entries in random order cross every block boundary: checks the order, the first-of-
// equals rule and the indexes against a plainly sorted copy, then deletes from all over.
TEST(StringList, HundredThousandRandomEntriesKeepTheRules) {
  constexpr int kCount = 100000;
  std::mt19937 random(12345);
  std::vector<std::string> texts;
  for (int i = 0; i < kCount; ++i) {
    // About five of each key, some differing only in case.
    const char* suffix[] = {"", "x", "X"};
    texts.push_back(Format("%9d", random() % 20000) + suffix[random() % 3]);
  }
  int alive = 0;
  StringList list(true, TDuplicates::dupAccept);
  for (int i = 0; i < kCount; ++i) {
    const int at = list.Add(texts[i], std::make_unique<Counted>(std::to_string(i), &alive));
    ASSERT_EQ(CompareText(list[at], texts[i]), 0);
    ASSERT_TRUE(at == 0 || CompareText(list[at - 1], texts[i]) < 0) << i;  // went before its equals
  }
  ASSERT_EQ(list.Count(), kCount);

  // The expected order: by key, and among equal keys the one added last first.
  std::vector<int> order(kCount);
  for (int i = 0; i < kCount; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const int c = CompareText(texts[a], texts[b]);
    return c != 0 ? c < 0 : a > b;
  });
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(list.ObjectAs<Counted>(i)->name, std::to_string(order[i])) << i;
  }
  for (int i = 0; i < kCount; i += 997) {
    const int index = list.IndexOf(texts[i]);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(index == 0 || CompareText(list[index - 1], texts[i]) < 0);
  }

  for (int i = kCount - 1; i >= 0; i -= 2) list.Delete(i);
  ASSERT_EQ(list.Count(), kCount / 2);
  EXPECT_EQ(alive, kCount / 2);
  for (int i = 0; i < list.Count(); ++i)
    ASSERT_EQ(list.ObjectAs<Counted>(i)->name, std::to_string(order[2 * i]));
  list.Clear();
  EXPECT_EQ(alive, 0);
}

TEST(StringList, HundredThousandDuplicateFreeEntries) {
  constexpr int kCount = 100000;
  std::mt19937 random(7);
  StringList list(true, TDuplicates::dupIgnore);
  std::vector<std::string> kept;
  for (int i = 0; i < kCount; ++i) {
    const std::string text = "line " + std::to_string(random() % 50000);
    if (list.Add(text) >= 0) kept.push_back(text);
  }
  std::sort(kept.begin(), kept.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  EXPECT_EQ(list.Strings(), kept);
  EXPECT_EQ(std::adjacent_find(kept.begin(), kept.end()), kept.end());
}

}  // namespace
}  // namespace pellmark::core
