// The tracker's pieces in process: the bitmap encoding, the font, the overlay's geometry, the
// pass lookup, the two describing files, the files in the folder and the registration.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>

#include "orbelin/BitmapFont.hpp"
#include "orbelin/BmpWriter.hpp"
#include "orbelin/Overlay.hpp"
#include "orbelin/PassFiles.hpp"
#include "orbelin/PassLookup.hpp"
#include "orbelin/Registration.hpp"
#include "passlist/PassList.hpp"
#include "settings/OrbelinInfo.hpp"
#include "settings/RegistryVariables.hpp"
#include "support/KilledWriter.hpp"
#include "support/TempDir.hpp"

namespace pellmark::orbelin {
namespace {

namespace fs = std::filesystem;
using passlist::TPassDetails;
using test::ReadFile;

// Reads a little-endian value from the highest byte down. The cast to uint8_t comes first because
// char may be signed: a byte of 0xFF would otherwise widen to -1 and set all the higher bits.
uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}
uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

TPassDetails Pass(const std::string& line) { return passlist::ParsePassLine(line); }

// Directory iteration has no fixed order, so the names go through a set; tests can then compare
// with a list written in byte order, where a leading dot sorts before digits. Hidden files and
// subfolders are included, which lets a test prove that nothing extra was left.
std::vector<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return {names.begin(), names.end()};
}

// ---- bitmap

TEST(OrbelinBmp, HeadersPaletteAndBottomUpRowsForEveryPadding) {
  const std::vector<TRgb> palette = {{0, 0, 0}, {10, 20, 30}, {255, 255, 0}};
  // The widths cover each possible padding: 2080 needs none, 7 one byte, 6 two, and 5 and 1 three.
  for (const int width : {2080, 5, 6, 7, 1}) {
    SCOPED_TRACE(width);
    TCanvas canvas(width, 3);
    canvas.Set(0, 0, 1);          // top left
    canvas.Set(width - 1, 2, 2);  // bottom right
    const std::string b = EncodeBmp(canvas, palette);
    // Rows are padded to a multiple of four bytes: width 5 gives (5 + 3) / 4 * 4 = 8, and 2080
    // stays 2080.
    const uint32_t stride = (static_cast<uint32_t>(width) + 3) / 4 * 4;
    // The file header, the info header and three palette entries of four bytes come to 66, where
    // the pixels begin.
    const uint32_t offset = 14 + 40 + 3 * 4;

    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(U32(b, 2), b.size());
    EXPECT_EQ(U32(b, 10), offset);
    EXPECT_EQ(U32(b, 14), 40u);
    EXPECT_EQ(U32(b, 18), static_cast<uint32_t>(width));
    EXPECT_EQ(U32(b, 22), 3u);  // positive height: bottom row first
    EXPECT_EQ(U16(b, 26), 1);
    EXPECT_EQ(U16(b, 28), 8);
    EXPECT_EQ(U32(b, 30), 0u);
    EXPECT_EQ(U32(b, 34), stride * 3);
    EXPECT_EQ(U32(b, 46), 3u);
    // An assertion that stops the test, since the reads below index up to the last pixel row and
    // would run past a shorter string.
    ASSERT_EQ(b.size(), offset + stride * 3);
    // Entry 1 of the palette, {10, 20, 30}, stored in reverse order. The explicit length is needed
    // because the fourth byte is zero, and a string made from the pointer alone would end before
    // it.
    EXPECT_EQ(b.substr(54 + 4, 4), std::string("\x1e\x14\x0a\x00", 4));  // blue, green, red, 0

    // The canvas's top row is the file's last; the bottom row its first.
    EXPECT_EQ(b[offset + 2 * stride], 1);
    EXPECT_EQ(b[offset + static_cast<uint32_t>(width) - 1], 2);
    for (uint32_t row = 0; row < 3; ++row) {
      for (uint32_t pad = static_cast<uint32_t>(width); pad < stride; ++pad)
        EXPECT_EQ(b[offset + row * stride + pad], 0);
    }
  }
}

TEST(OrbelinBmp, RefusesWhatCannotBeABitmap) {
  TCanvas outside(4, 4);
  // Valid indices end at size() - 1, so this single pixel is the smallest value that has no
  // palette entry.
  outside.Set(3, 3, static_cast<uint8_t>(OverlayPalette().size()));
  EXPECT_THROW(EncodeBmp(TCanvas(0, 4), OverlayPalette()), std::invalid_argument);
  EXPECT_THROW(EncodeBmp(TCanvas(4, 4), {}), std::invalid_argument);
  // An 8-bit pixel can select at most 256 colours, so 257 is the first palette size to refuse.
  EXPECT_THROW(EncodeBmp(TCanvas(4, 4), std::vector<TRgb>(257)), std::invalid_argument);
  EXPECT_THROW(EncodeBmp(outside, OverlayPalette()), std::invalid_argument);
}

// ---- font

TEST(OrbelinFont, EveryCharacterHasItsOwnGlyphAndOthersShowAsQuestionMarks) {
  const std::string drawn = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-:./+(),'=_?";
  std::set<std::vector<uint8_t>> shapes;
  for (const char c : drawn) {
    const uint8_t* rows = GlyphRows(c);
    // The bytes are copied into the set so that shapes are compared, not addresses: two table
    // entries with equal rows collapse into one and the count below falls short.
    shapes.insert(std::vector<uint8_t>(rows, rows + kGlyphHeight));
  }
  EXPECT_EQ(shapes.size(), drawn.size()) << "two characters share a glyph: a slip in the table";
  EXPECT_EQ(std::memcmp(GlyphRows('n'), GlyphRows('N'), kGlyphHeight), 0);
  // Here the pointers themselves are compared, so an unsupported character must yield the question
  // mark's own entry. '\xc3' is negative where char is signed, which would go wrong if it were
  // used directly as a table index.
  for (const char other : {'@', '\t', '\x7f', '\xc3'}) EXPECT_EQ(GlyphRows(other), GlyphRows('?'));
}

TEST(OrbelinFont, TextStaysInItsBoxAndIsClippedAtTheEdges) {
  EXPECT_EQ(TextWidth("", 3), 0);
  // Each character takes six columns, and the gap after the last is not counted: 4 * 6 - 1 = 23,
  // or 69 at scale 3. Empty text is 0, not -1.
  EXPECT_EQ(TextWidth("NOAA", 1), 4 * 6 - 1);
  EXPECT_EQ(TextWidth("NOAA", 3), 3 * (4 * 6 - 1));

  TCanvas canvas(100, 40);
  // At scale 2 the two characters are 2 * (2 * 6 - 1) = 22 wide and 14 high, so pixels may be set
  // only in columns 10 to 31 and rows 5 to 18.
  DrawText(canvas, 10, 5, "H8", 2, 1);
  int set = 0;
  for (int y = 0; y < canvas.Height; ++y) {
    for (int x = 0; x < canvas.Width; ++x) {
      if (canvas.At(x, y) == 0) continue;
      ++set;
      EXPECT_TRUE(x >= 10 && x < 10 + TextWidth("H8", 2) && y >= 5 && y < 5 + 7 * 2) << x << "," << y;
    }
  }
  // Without this the box check above would also pass on a canvas where nothing was drawn.
  EXPECT_GT(set, 0);
  // "H": both uprights on every row, the bar across the middle.
  EXPECT_EQ(canvas.At(10, 5), 1);
  // Glyph column 4, row 6, the foot of the right upright, starts at pixel (18, 17) once scaled by
  // 2 and moved to the origin.
  EXPECT_EQ(canvas.At(10 + 4 * 2, 5 + 6 * 2), 1);
  EXPECT_EQ(canvas.At(10 + 2 * 2, 5 + 3 * 2), 1);
  EXPECT_EQ(canvas.At(10 + 2 * 2, 5), 0);

  TCanvas small(8, 8);  // writes beyond any edge are dropped (the sanitizer build would see them)
  DrawText(small, -7, -9, "W0W", 3, 1);
  DrawText(small, 5, 5, "MM", 4, 1);
  // The first dot of "MM" spans 5 to 8 both ways at scale 4, so the canvas's last pixel is inside
  // it: clipping drops what lies beyond the edge, not the whole dot.
  EXPECT_EQ(small.At(7, 7), 1);
}

// ---- overlay geometry

TEST(OrbelinOverlay, TwoLinesASecondOverTheHeldDuration) {
  // The height is 120 lines a minute, with the minutes held between 1 and 60. 15 minutes give 1800
  // lines, 901 seconds round up to 16 minutes and 1920 lines, zero and negative durations still
  // get 120, and an absurd one stops at 7200.
  struct Case {
    const char* line;
    int lines;
  } cases[] = {
      {"06151230 S 15 NOAA 14", 1800},
      {"06151230X N A 901 NOAA 15", 16 * 120},  // seconds, rounded up to minutes
      {"06151230 S 0 NOAA 14", 120},
      {"06151230 S -4 NOAA 14", 120},
      {"06151230 S 900000 NOAA 14", 60 * 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TPassDetails pass = Pass(c.line);
    EXPECT_EQ(OverlayLines(pass), c.lines);
    const TCanvas canvas = DrawOverlay(pass);
    EXPECT_EQ(canvas.Width, 2080);
    EXPECT_EQ(canvas.Height, c.lines);
  }
}

TEST(OrbelinOverlay, TheStartIsAtTheTopSouthboundAndAtTheBottomNorthbound) {
  const TPassDetails south = Pass("06151230 S 15 NOAA 14");
  const TPassDetails north = Pass("06151230 N 15 NOAA 14");
  EXPECT_EQ(RowAtSecond(south, 0), 0);
  EXPECT_EQ(RowAtSecond(south, 60), 120);
  // 900 seconds at two lines each is row 1800, one past the end, so it is held at the last row.
  // The closing mark stays on the canvas.
  EXPECT_EQ(RowAtSecond(south, 15 * 60), 1799);
  // Northbound rows are the southbound ones mirrored, 1799 minus the row, so a time past the end
  // is held at row 0.
  EXPECT_EQ(RowAtSecond(north, 0), 1799);
  EXPECT_EQ(RowAtSecond(north, 60), 1799 - 120);
  EXPECT_EQ(RowAtSecond(north, 99999), 0);

  for (const TPassDetails* pass : {&south, &north}) {
    const TCanvas canvas = DrawOverlay(*pass);
    // The end counts too: 15 minutes have 16 marks, the last on the row that RowAtSecond holds
    // inside the picture.
    for (int minute = 0; minute <= 15; ++minute) {
      const int row = RowAtSecond(*pass, minute * 60);
      for (const int field : {kImageAColumn, kImageBColumn}) {
        EXPECT_EQ(canvas.At(field, row), kMark) << "minute " << minute << (pass->Northbound ? " N" : " S");
        EXPECT_EQ(canvas.At(field + kImageColumns - 1, row), kMark);
      }
    }
    // Halfway between two marks the edges are clear.
    EXPECT_EQ(canvas.At(kImageAColumn, RowAtSecond(*pass, 90)), kClear);
  }
}

TEST(OrbelinOverlay, CaptionsInBothImageFieldsAndNothingOverSyncOrTelemetry) {
  const TCanvas canvas = DrawOverlay(Pass("06151230 S 15 NOAA 14"));
  int caption_a = 0, caption_b = 0;
  for (int y = 0; y < canvas.Height; ++y) {
    for (int x = 0; x < canvas.Width; ++x) {
      const uint8_t p = canvas.At(x, y);
      const bool in_a = x >= kImageAColumn && x < kImageAColumn + kImageColumns;
      const bool in_b = x >= kImageBColumn && x < kImageBColumn + kImageColumns;
      if (!in_a && !in_b) {
        // This stops at the first stray pixel; a misplaced field would otherwise report thousands.
        ASSERT_EQ(p, kClear) << x << "," << y;
      } else if (p == kCaption && y < 130 && x < (in_a ? kImageAColumn : kImageBColumn) + 400) {
        // Only the top left corner of each field is counted, 130 rows by 400 columns measured from
        // the field's own first column, so the two counts cover matching areas.
        ++(in_a ? caption_a : caption_b);
      }
    }
  }
  EXPECT_GT(caption_a, 500);
  EXPECT_EQ(caption_a, caption_b) << "both fields carry the same captions";
}

TEST(OrbelinOverlay, TimeKeysAndClocks) {
  ASSERT_TRUE(ParseTimeKey("06151230"));
  EXPECT_EQ(StartText(*ParseTimeKey("06151230")), "06-15 12:30");
  // Only the clock is given, so passing midnight wraps: 23:50 plus 15 minutes is 00:05, and a
  // minute before 01-01 00:00 is 23:59.
  EXPECT_EQ(ClockText(*ParseTimeKey("12312350"), 15), "00:05");
  EXPECT_EQ(ClockText(*ParseTimeKey("01010000"), -1), "23:59");
  // Fields out of range, wrong lengths, signs among the digits, and days that the month does not
  // have (02-30 and 04-31) are all refused.
  for (const char* bad : {"13151230", "00151230", "06321230", "06152430", "06151260", "0615123", "06-51230",
                          "061512301", "+6151230", "02301200", "04311200"}) {
    EXPECT_FALSE(ParseTimeKey(bad)) << bad;
  }
}

// ---- pass lookup

TEST(OrbelinPassLookup, FindsEachLayoutByIdAndSkipsUnreadableLines) {
  // The unreadable line stands first, ahead of each pass looked up below, so each successful
  // search has met it and reports one. 06151230 appears twice, and the result of 15 minutes rather
  // than 99 shows that the first match wins.
  const std::vector<std::string> lines = {
      "06151100 S many NOAA 12",        // duration not a number
      "06151230 S 15 NOAA 14",          // plain
      "06151300ab1 N x 901 NOAA 15",    // long id
      "200006151400 N 12 METEOR 3-05",  // dated
      "06151230 N 99 NOAA 18",          // the same id again
  };
  struct Case {
    const char* id;
    const char* time_key;
    int minutes;
    bool north;
    const char* satellite;
  } cases[] = {
      {"06151230", "06151230", 15, false, "NOAA 14"},
      {"06151300AB1", "06151300", 16, true, "NOAA 15"},
      {" 06151300ab1 ", "06151300", 16, true, "NOAA 15"},
      {"06151400", "06151400", 12, true, "METEOR 3-05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The id is compared without regard to case or surrounding spaces. A dated line answers to its
    // last eight digits, and the time key of a long id is its first eight characters.
    const TPassLookup found = FindPass(lines, c.id);
    ASSERT_TRUE(found.Pass);
    EXPECT_EQ(found.Pass->TimeKey, c.time_key);
    EXPECT_EQ(found.Pass->Minutes, c.minutes);
    EXPECT_EQ(found.Pass->Northbound, c.north);
    EXPECT_EQ(found.Pass->Satellite, c.satellite);
    EXPECT_EQ(found.UnreadableLines, 1);
  }
  // In turn: the id of the line that cannot be read, an id one digit short, a time key without the
  // rest of its long id, a dated key given whole, and nothing at all. A partial match is never
  // enough.
  for (const char* unknown : {"06151100", "0615123", "06151300", "200006151400", ""}) {
    EXPECT_FALSE(FindPass(lines, unknown).Pass) << unknown;
  }
  EXPECT_EQ(FindPass(lines, "nothing").UnreadableLines, 1);
}

// ---- the describing files

TEST(OrbelinPassFiles, DataAndTextOfAPass) {
  // The whole text is compared, so a new or reordered key shows up here. File names use the time
  // key, not the longer id; 16 minutes make 1920 lines and an end at 13:16; a northbound pass
  // starts at the bottom. No geometry argument is passed, and there is no Map line either, unlike
  // the "Map=none" written when a reason is given.
  EXPECT_EQ(PassDataFile(Pass("06151300AB1 N x 901 NOAA 15")),
            "PassId=06151300AB1\nTimeKey=06151300\nSatellite=NOAA 15\nClass=NOAA\nDirection=N\n"
            "Start=06-15 13:00\nMinutes=16\nEnd=13:16\nOverlayImage=06151300ovl.bmp\nOverlayWidth=2080\n"
            "OverlayLines=1920\nLinesPerSecond=2\nFirstLine=bottom\n");
  const std::string text = OverlayTextFile(Pass("12312350 S 15 NOAA 14"));
  EXPECT_NE(text.find("Start:      12-31 23:50 UTC\n"), std::string::npos) << text;
  EXPECT_NE(text.find("End:        00:05 UTC\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Direction:  southbound"), std::string::npos) << text;

  // A key that is no time: the pass is still described, without start and end.
  const std::string data = PassDataFile(Pass("GOES-8XY S 20 GOES 8"));
  EXPECT_EQ(data.find("Start="), std::string::npos);
  EXPECT_EQ(data.find("End="), std::string::npos);
  EXPECT_NE(data.find("Class=Unknown\n"), std::string::npos);
  EXPECT_NE(OverlayTextFile(Pass("GOES-8XY S 20 GOES 8")).find("Time key:   GOES-8XY"), std::string::npos);
}

TEST(OrbelinPassFiles, ExactlyTheThreeFilesReplacingOlderOnes) {
  test::TempDir dir;
  test::WriteFile(dir / "06151230ovl.txt", "an older run's text\n");
  const TPassDetails pass = Pass("06151230 S 15 NOAA 14");
  const std::vector<std::string> names = WritePassFiles(dir.Path(), pass);
  // The returned order is the order of writing, text, data, bitmap, while the folder listing below
  // is sorted by name.
  EXPECT_EQ(names, (std::vector<std::string>{"06151230ovl.txt", "06151230pass.dat", "06151230ovl.bmp"}));
  EXPECT_EQ(Names(dir.Path()),
            (std::vector<std::string>{"06151230ovl.bmp", "06151230ovl.txt", "06151230pass.dat"}));
  EXPECT_EQ(ReadFile(dir / "06151230ovl.txt"), OverlayTextFile(pass));
  EXPECT_EQ(ReadFile(dir / "06151230pass.dat"), PassDataFile(pass));
  EXPECT_EQ(ReadFile(dir / "06151230ovl.bmp"), EncodeBmp(DrawOverlay(pass), OverlayPalette()));
}

TEST(OrbelinPassFiles, NothingLeftWhenTheFilesCannotBeWritten) {
  test::TempDir dir;
  // A missing folder is an error; it is not created on the way.
  EXPECT_THROW(WritePassFiles(dir / "missing", Pass("06151230 S 15 NOAA 14")), std::runtime_error);
  // A time key that would leave the folder.
  fs::create_directories(dir / "results");
  test::WriteFile(dir / "results" / "PassList.txt", "../x/567 S 15 NOAA 14\n");
  try {
    // The id is exactly eight characters, so all of it becomes the time key. Parsing turns it into
    // capitals, which is why the message says X. Joined to the folder, such a name would point
    // outside results, and the listing of the parent below shows that nothing arrived there.
    WritePassFiles(dir / "results", Pass("../x/567 S 15 NOAA 14"));
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the time key '../X/567' cannot begin a file name");
  }
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"results"}));
  EXPECT_EQ(Names(dir / "results"), (std::vector<std::string>{"PassList.txt"}));
}

// A tracker killed while it writes the picture leaves the finished text and data files under
// their temporary names; the next run of the pass removes them and what it was writing, and
// nothing of anyone else's.
TEST(OrbelinPassFiles, TheNextRunRemovesWhatAKilledRunLeft) {
  test::TempDir dir;
  const TPassDetails pass = Pass("06151230 S 15 NOAA 14");
  // This name starts like a temporary of the bitmap, so a cleanup that matched on the prefix alone
  // would delete it.
  test::WriteFile(dir / ".06151230ovl.bmp.notes", "the user's");
  test::WriteFile(dir / "06151230ovl.txt", "an older run's text\n");
  test::RunKilledMidWrite([&] { WritePassFiles(dir.Path(), pass); });
  // Checks that the kill came at the intended moment. If it had come before the temporaries
  // existed, the cleanup below would have nothing to prove.
  ASSERT_EQ(test::HiddenNames(dir.Path()).size(), 4u) << "the three temporaries and the user's file";
  // The final names are not touched until all three files are complete, so the earlier text is
  // still whole after the kill.
  EXPECT_EQ(ReadFile(dir / "06151230ovl.txt"), "an older run's text\n");

  WritePassFiles(dir.Path(), pass);
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{".06151230ovl.bmp.notes", "06151230ovl.bmp",
                                                         "06151230ovl.txt", "06151230pass.dat"}));
  EXPECT_EQ(ReadFile(dir / "06151230ovl.bmp"), EncodeBmp(DrawOverlay(pass), OverlayPalette()));
}

// ---- registration

TEST(OrbelinRegistration, BothValuesWrittenAndTheFolderMade) {
  test::TempDir dir;
  settings::RegistryStore store(dir / "registry.reg");
  // Another program's entry under the same key, there to show that registering the tracker adds
  // its own value and keeps the others.
  ASSERT_TRUE(store.WriteString(settings::kAppPathsKey, "Dunmerrow", "/opt/dunmerrow"));
  // The dot parts are resolved before the path is stored or made: a/./b/../results becomes
  // a/results, with a final separator added.
  const std::string folder = RegisterTracker(store, "/opt/orbelin", dir / "a" / "." / "b" / ".." / "results");
  EXPECT_EQ(folder, (dir / "a" / "results").string() + "/");
  EXPECT_TRUE(fs::is_directory(dir / "a" / "results"));
  EXPECT_EQ(settings::GetAppPath(store, "Orbelin"), "/opt/orbelin");
  EXPECT_EQ(settings::GetTrackerResultsPath(store), folder);
  EXPECT_EQ(settings::GetAppPath(store, "Dunmerrow"), "/opt/dunmerrow");

  // A final separator is added only where there is none, so the root stays "/" and not "//". A
  // relative path is taken from the current folder, since a stored one would mean something else
  // to a program started elsewhere.
  EXPECT_EQ(ResultsPathText("/srv/results/"), "/srv/results/");
  EXPECT_EQ(ResultsPathText("/srv/results"), "/srv/results/");
  EXPECT_EQ(ResultsPathText("/"), "/");
  EXPECT_EQ(ResultsPathText("rel"), (fs::current_path() / "rel").string() + "/");
}

TEST(OrbelinRegistration, RefusedWhenTheFolderCannotBeMade) {
  test::TempDir dir;
  test::WriteFile(dir / "taken", "a file, not a folder");
  settings::RegistryStore store(dir / "registry.reg");
  // A file stands where the folder should be. The second call has a usable folder but an empty
  // program path.
  EXPECT_THROW(RegisterTracker(store, "/opt/orbelin", dir / "taken"), std::runtime_error);
  EXPECT_THROW(RegisterTracker(store, "", dir / "results"), std::runtime_error);
  // Neither failure may leave half a registration: the registry file is not even created.
  EXPECT_FALSE(fs::exists(dir / "registry.reg"));
}

}  // namespace
}  // namespace pellmark::orbelin
