#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CommaText.hpp"

namespace pellmark::core {
namespace {

using Entries = std::vector<std::string>;
using ::testing::ElementsAre;

struct ReadCase {
  const char* name;
  std::string text;
  Entries entries;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class CommaTextRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CommaTextRead, GivesEntries) { EXPECT_EQ(ReadCommaText(GetParam().text), GetParam().entries); }

INSTANTIATE_TEST_SUITE_P(
    Cases, CommaTextRead,
    ::testing::Values(
        ReadCase{"Empty", "", {}}, ReadCase{"OnlyBlanks", " \t\r\n ", {}}, ReadCase{"Single", "a", {"a"}},
        ReadCase{"Two", "a,b", {"a", "b"}}, ReadCase{"TwoCommasGiveEmptyEntry", "a,,b", {"a", "", "b"}},
        ReadCase{"LeadingCommaGivesEmptyEntry", ",a", {"", "a"}},
        ReadCase{"TrailingCommaAddsNone", "a,", {"a"}},
        ReadCase{"TrailingCommaAfterEmptyAddsNone", "a,,", {"a", ""}}, ReadCase{"LoneComma", ",", {""}},
        ReadCase{"TwoCommas", ",,", {"", ""}}, ReadCase{"TwoQuotesAreOneEmptyEntry", R"("")", {""}},
        ReadCase{"BlanksAroundEntriesSkipped", "  a  ,  b  ", {"a", "b"}},
        ReadCase{"BlankBetweenCommasIsEmptyEntry", "a , ,b", {"a", "", "b"}},
        ReadCase{"BlankEndsEntryAndNextBeginsWithoutComma", "a b", {"a", "b"}},
        ReadCase{"ControlCharactersAreBlanks",
                 "a\tb\nc\x01"
                 "d",
                 {"a", "b", "c", "d"}},
        ReadCase{"QuotedKeepsBlanksAndCommas", R"("a b","c,d")", {"a b", "c,d"}},
        ReadCase{"DoubledQuoteStandsForOne", R"("a""b",c)", {"a\"b", "c"}},
        ReadCase{"OnlyADoubledQuote", R"("""")", {"\""}},
        ReadCase{"TextAfterClosingQuoteIsNextEntry", R"("a"b,c)", {"a", "b", "c"}},
        ReadCase{"QuotedThenBlankThenEntry", R"("a b" c)", {"a b", "c"}},
        ReadCase{"QuoteInsideUnquotedEntryIsText", R"(a"b,c)", {"a\"b", "c"}},
        ReadCase{"UnclosedQuoteRunsToEnd", R"(x,"a, b)", {"x", "a, b"}},
        ReadCase{"UnclosedQuoteAfterDoubledQuote", R"("ab"")", {"ab\""}},
        ReadCase{"QuotedEmptyAtEndIsKept", R"(a,"")", {"a", ""}},
        ReadCase{
            "Utf8BytesAreNotBlanks", "\xc3\xa9t\xc3\xa9,\xe2\x80\xaf", {"\xc3\xa9t\xc3\xa9", "\xe2\x80\xaf"}},
        ReadCase{"MasksAsWritten", "*.wav,*.bmp", {"*.wav", "*.bmp"}},
        ReadCase{"QuotedMaskWithBlank", R"("a b.wav",c.wav)", {"a b.wav", "c.wav"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct WriteCase {
  const char* name;
  Entries entries;
  std::string text;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class CommaTextWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(CommaTextWrite, GivesText) { EXPECT_EQ(WriteCommaText(GetParam().entries), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Cases, CommaTextWrite,
    ::testing::Values(WriteCase{"NoEntries", {}, ""}, WriteCase{"OneEmptyEntryIsTwoQuotes", {""}, R"("")"},
                      WriteCase{"TwoEmptyEntries", {"", ""}, ","},
                      WriteCase{"JoinedWithoutBlanks", {"a", "b"}, "a,b"},
                      WriteCase{"EmptyEntryIsNothing", {"a", "", "b"}, "a,,b"},
                      WriteCase{"LastEntryEmptyLeavesTrailingComma", {"a", ""}, "a,"},
                      WriteCase{"BlankIsQuoted", {"a b"}, R"("a b")"},
                      WriteCase{"CommaIsQuoted", {"a,b"}, R"("a,b")"},
                      WriteCase{"QuoteIsQuotedAndDoubled", {"a\"b"}, R"("a""b")"},
                      WriteCase{"ControlCharacterIsQuoted", {"a\tb"}, "\"a\tb\""},
                      WriteCase{"NulIsQuoted", {std::string("a\0b", 3)}, std::string("\"a\0b\"", 5)},
                      WriteCase{"Utf8IsNotQuoted", {"\xc3\xa9t\xc3\xa9"}, "\xc3\xa9t\xc3\xa9"},
                      WriteCase{"QuotedMaskWrittenBack", {"a b.wav", "c.wav"}, R"("a b.wav",c.wav)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommaText, EntriesWithBlanksCommasAndQuotesSurviveRoundTrip) {
  const Entries entries{"S C1 H", "a,b", "say \"hi\"", "\"", " lead", "trail ", "", "x"};
  EXPECT_EQ(ReadCommaText(WriteCommaText(entries)), entries);
}

TEST(CommaText, EachRoundTripLosesOneTrailingEmptyEntry) {
  const Entries twoAtEnd{"a", "", ""};
  const Entries once = ReadCommaText(WriteCommaText(twoAtEnd));
  EXPECT_THAT(once, ElementsAre("a", ""));
  EXPECT_THAT(ReadCommaText(WriteCommaText(once)), ElementsAre("a"));
}

// The decoder parameter table's built-in default: every entry quoted, ", " between them.
constexpr const char* kDefaultParams =
    R"("", "", "S C1 H G1.4 B F11035", "N C1 H G1.4 B F11035", "S C1 H G1.4 F11038", )"
    R"("N C1 G1.4 F11038", "S C1 H G1.5 F11022 2HLS", "N C1 H G1.5 F11022 2HLS", "S C1 G2.2 F11026", )"
    R"("N C1 G2.2 F11026", "S C1 G1.5 F11026", "N C1 G1.5 F11026", "S C1 G1.5 F11017", "N C1 G1.5 F11017")";

TEST(CommaText, DefaultParameterTableReadsAsFourteenEntries) {
  const Entries entries = ReadCommaText(kDefaultParams);
  ASSERT_EQ(entries.size(), 14u);
  EXPECT_EQ(entries[0], "");
  EXPECT_EQ(entries[1], "");
  EXPECT_EQ(entries[2], "S C1 H G1.4 B F11035");
  EXPECT_EQ(entries[6], "S C1 H G1.5 F11022 2HLS");
  EXPECT_EQ(entries[13], "N C1 G1.5 F11017");
}

TEST(CommaText, DefaultParameterTableWrittenBackBeginsWithTwoCommas) {
  EXPECT_EQ(WriteCommaText(ReadCommaText(kDefaultParams)),
            R"(,,"S C1 H G1.4 B F11035","N C1 H G1.4 B F11035","S C1 H G1.4 F11038","N C1 G1.4 F11038",)"
            R"("S C1 H G1.5 F11022 2HLS","N C1 H G1.5 F11022 2HLS","S C1 G2.2 F11026","N C1 G2.2 F11026",)"
            R"("S C1 G1.5 F11026","N C1 G1.5 F11026","S C1 G1.5 F11017","N C1 G1.5 F11017")");
}

TEST(CommaText, ClearedLastParameterIsLostAfterWriteAndRead) {
  Entries entries = ReadCommaText(kDefaultParams);
  entries.back().clear();
  const Entries stored = ReadCommaText(WriteCommaText(entries));
  ASSERT_EQ(stored.size(), 13u);
  EXPECT_EQ(stored.back(), "S C1 G1.5 F11017");
}

}  // namespace
}  // namespace pellmark::core
