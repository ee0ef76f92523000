// The list of what was imported into a folder: lines that survive any file name, lines that
// do not parse ignored, and one writer at a time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "import/ImportIndex.hpp"
#include "import/SoundFile.hpp"
#include "support/TempDir.hpp"

namespace pellmark::import {
namespace {

TEST(ImportIndex, RecordsSurviveTabsNewlinesAndBackslashesInNames) {
  const test::TempDir dir;
  const TImportRecord odd{1323044, "2024-06-15 12:33:00", "a\tb\nc\\d.wav", "2024/06151233_a\tb\nc\\d.wav"};
  {
    TImportIndex index(dir.Path(), false);
    index.Add(odd);
    index.Add({5, "2024-06-15 12:34:00", "plain.wav", "06151234_plain.wav"});
  }
  const TImportIndex index(dir.Path(), true);
  ASSERT_EQ(index.Records().size(), 2u);
  const TImportRecord* found = index.Find(1323044, "2024-06-15 12:33:00", "a\tb\nc\\d.wav");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Output, odd.Output);
  EXPECT_EQ(index.Find(1323045, "2024-06-15 12:33:00", "a\tb\nc\\d.wav"), nullptr);
  EXPECT_EQ(index.Find(5, "2024-06-15 12:34:01", "plain.wav"), nullptr);
  EXPECT_EQ(index.Find(5, "2024-06-15 12:34:00", "Plain.wav"), nullptr);
}

TEST(ImportIndex, LinesThatDoNotParseAreIgnored) {
  const test::TempDir dir;
  test::WriteFile(dir / kIndexFileName,
                  "12\t2024-06-15 12:33:00\tgood.wav\t06151233_good.wav\n"
                  "\n"
                  "x\t2024-06-15 12:33:00\ta.wav\tb.wav\n"                  // size not a number
                  "-4\t2024-06-15 12:33:00\ta.wav\tb.wav\n"                 // negative size
                  "12\t2024-06-15 12:33:00\ta.wav\n"                        // a field missing
                  "12\t2024-06-15 12:33:00\ta.wav\tb.wav\textra\n"          // one too many
                  "12\t2024-06-15 12:33:00\ta\\q.wav\tb.wav\n"              // unknown escape
                  "12\t2024-06-15 12:33:00\ta.wav\tb\\\n"                   // escape cut off
                  "12\t2024-06-15 12:33:00\ta.wav\t\n"                      // no output
                  "13\t2024-06-15 12:33:00\tlast.wav\t06151233_last.wav");  // no final newline
  const TImportIndex index(dir.Path(), true);
  ASSERT_EQ(index.Records().size(), 2u);
  EXPECT_EQ(index.Records()[0].SourceName, "good.wav");
  EXPECT_EQ(index.Records()[1].SourceName, "last.wav");
}

TEST(ImportIndex, OneImportAtATimeWritesIntoAFolder) {
  const test::TempDir dir;
  const TImportIndex first(dir.Path(), false);
  try {
    TImportIndex second(dir.Path(), false);
    FAIL() << "a second writer was let in";
  } catch (const TImportError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("another pellmark import is writing into"));
  }
  // A dry run only reads.
  EXPECT_NO_THROW(TImportIndex(dir.Path(), true));
  // A missing folder cannot be written.
  EXPECT_THROW(TImportIndex(dir / "missing", false), TImportError);
}

}  // namespace
}  // namespace pellmark::import
