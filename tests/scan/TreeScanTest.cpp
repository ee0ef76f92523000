/*
 * Runs TTreeScanner over small folder trees and checks which events it raises, in what order and
 * with what data. Most tests build files with the fixture's helpers, set masks and flags on the
 * scanner, and compare the lines an EventLog gathers during Execute. The others install their own
 * handlers to look at the scanner's state in the middle of a search, to throw out of it, or to see
 * when pending messages are run. Handlers, masks and flags stay on the scanner between runs, so a
 * test that scans twice sets again what must differ.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "scan/TreeScan.hpp"
#include "support/TempDir.hpp"

namespace pellmark::scan {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Records every event as one line, with paths relative to the scanned root ("~/") and the
// size the scanner shows at that moment, so a table states the whole order at a glance.
class EventLog {
 public:
  // The handlers capture this log's address, so a scan with them must run while the log is alive.
  // Making another log on the same scanner sets all four handlers anew and sends later events
  // there.
  EventLog(TTreeScanner& scanner, const fs::path& root) : root_(root.string() + "/") {
    scanner.SetOnDirectoryFound([this](TTreeScanner& s) { Add("dir ", s); });
    scanner.SetOnFileFound([this](TTreeScanner& s) { Add("file ", s); });
    // Logged without a path, so a finished folder shows as "done  0" with two blanks; which folder
    // it was follows from the nesting of the lines.
    scanner.SetOnDirectoryDone([this](TTreeScanner& s) { Add("done ", s, false); });
    scanner.SetOnSearchDone([this](TTreeScanner&) { lines.push_back("search done"); });
  }
  std::vector<std::string> lines;

 private:
  void Add(const std::string& what, TTreeScanner& s, bool with_path = true) {
    std::string path = s.FileFound();
    // rfind with position 0 tests for a prefix. With the root "/tmp/t/", the path "/tmp/t/x/1.wav"
    // becomes "~/x/1.wav" and the root itself becomes "~/"; a path outside the root stays as it
    // is.
    if (path.rfind(root_, 0) == 0) path = "~/" + path.substr(root_.size());
    lines.push_back(what + (with_path ? path : std::string()) + " " + std::to_string(s.FileSize()));
  }
  std::string root_;
};

class TreeScanTest : public ::testing::Test {
 protected:
  void File(const std::string& name, size_t size = 1) { WriteFile(dir_ / name, std::string(size, 'x')); }
  void Folder(const std::string& name) { fs::create_directories(dir_ / name); }
  // Makes a fresh log for this run, which also replaces the handlers set earlier. Masks, recursion
  // and the hidden flags must be set before the call and carry over to the next one.
  std::vector<std::string> Scan() {
    EventLog log(scanner_, dir_.Path());
    scanner_.SetInitialDirectory(dir_.Path().string());
    scanner_.Execute();
    return log.lines;
  }

  TempDir dir_;
  TTreeScanner scanner_;
};

// Sub-folders open and close inside their parent: the done line for x comes before y is entered,
// and the last done line belongs to the root.
TEST_F(TreeScanTest, RecursiveOrderVisitsOwnFilesFirstThenEachSubFolderDepthFirst) {
  File("a.wav", 3);
  File("b.wav", 4);
  File("x/1.wav", 5);
  File("y/2.wav", 6);
  scanner_.SetFileMask("*.wav");
  EXPECT_THAT(Scan(),
              ElementsAre("dir ~/ 0", "file ~/a.wav 3", "file ~/b.wav 4", "dir ~/x/ 0", "file ~/x/1.wav 5",
                          "done  0", "dir ~/y/ 0", "file ~/y/2.wav 6", "done  0", "done  0", "search done"));
}

// The sub-folders x and y get a found event but no done event and no files, since the single done
// line is the root's.
TEST_F(TreeScanTest, FlatScanReportsSubFoldersWithoutEnteringThem) {
  File("a.wav");
  File("b.wav");
  File("x/1.wav");
  File("y/2.wav");
  scanner_.SetFileMask("*.wav");
  scanner_.SetRecursive(false);
  EXPECT_THAT(Scan(), ElementsAre("dir ~/ 0", "file ~/a.wav 1", "file ~/b.wav 1", "dir ~/x/ 0", "dir ~/y/ 0",
                                  "done  0", "search done"));
}

// A folder that does not exist goes through the same events as an empty one, so a caller cannot
// tell the two apart from the events alone.
TEST_F(TreeScanTest, EmptyAndMissingFoldersStillRaiseFoundAndDone) {
  EXPECT_THAT(Scan(), ElementsAre("dir ~/ 0", "done  0", "search done"));

  // Scan() always starts at the temporary folder, so the missing folder needs its own log and
  // call.
  EventLog log(scanner_, dir_.Path());
  scanner_.SetInitialDirectory((dir_ / "absent").string());
  scanner_.Execute();
  EXPECT_THAT(log.lines, ElementsAre("dir ~/absent/ 0", "done  0", "search done"));
}

// The masks form a sorted set compared without regard to case. FileMask gives its first member, or
// an empty string when there is none, and FileMaskCommaText gives the whole set.
TEST(TreeScanMasks, SortedCaseInsensitiveAndFreeOfDuplicates) {
  TTreeScanner scanner;
  EXPECT_EQ(scanner.FileMask(), "");
  // Both spellings are the same mask here, and the first one given is the one kept.
  scanner.SetFileMaskCommaText("*.wav,*.WAV");
  EXPECT_EQ(scanner.FileMaskCommaText(), "*.wav");

  // FileMask follows the sorted order and not the order given: "*.bmp" comes before "*.wav"
  // although it was written second.
  scanner.SetFileMaskCommaText("*.wav,*.bmp");
  EXPECT_EQ(scanner.FileMask(), "*.bmp");
  EXPECT_EQ(scanner.FileMaskCommaText(), "*.bmp,*.wav");

  // A mask with a blank needs quotes in the comma text. They are dropped when it is read and put
  // back when it is written, so the text survives a round trip.
  scanner.SetFileMaskCommaText("\"a b.wav\",c.wav");
  EXPECT_EQ(scanner.FileMask(), "a b.wav");
  EXPECT_EQ(scanner.FileMaskCommaText(), "\"a b.wav\",c.wav");

  // Setting a single mask replaces the whole set, so neither mask from the step before remains.
  scanner.SetFileMask("*.txt");
  EXPECT_EQ(scanner.FileMaskCommaText(), "*.txt");
}

TEST_F(TreeScanTest, MatchesWithoutRegardToCaseSortsByNameAndReportsADoublyMatchedFileOnce) {
  File("B.wav");
  File("a.wav");
  File("C.WAV");
  File("notes.txt");
  File("a.wav.bak");
  scanner_.SetFileMaskCommaText("*.wav,a*");
  EXPECT_THAT(Scan(), ElementsAre("dir ~/ 0", "file ~/a.wav 1", "file ~/a.wav.bak 1", "file ~/B.wav 1",
                                  "file ~/C.WAV 1", "done  0", "search done"));
}

// The two names are equal when case is ignored, so they must not be merged as one file matched
// twice. The tie falls back to byte order, where 'A' (0x41) precedes 'a' (0x61); the sizes 2 and 1
// prove which file is which.
TEST_F(TreeScanTest, NamesDifferingOnlyInCaseAreBothReported) {
  File("a.wav", 1);
  File("A.wav", 2);
  scanner_.SetFileMask("*.wav");
  EXPECT_THAT(Scan(), ElementsAre("dir ~/ 0", "file ~/A.wav 2", "file ~/a.wav 1", "done  0", "search done"));
}

// The two flags work apart from each other: one governs dot files, the other dot folders. A
// visible file inside a hidden folder depends on the folder flag alone.
TEST_F(TreeScanTest, HiddenFilesAndFoldersOnlyWhenAsked) {
  File(".h.wav");
  File("v.wav");
  File(".hid/in.wav");
  File("vis/in.wav");
  scanner_.SetFileMask("*.wav");

  struct Case {
    bool hidden_files, hidden_folders;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {false,
       false,
       {"dir ~/ 0", "file ~/v.wav 1", "dir ~/vis/ 0", "file ~/vis/in.wav 1", "done  0", "done  0",
        "search done"}},
      {true,
       false,
       {"dir ~/ 0", "file ~/.h.wav 1", "file ~/v.wav 1", "dir ~/vis/ 0", "file ~/vis/in.wav 1", "done  0",
        "done  0", "search done"}},
      {false,
       true,
       {"dir ~/ 0", "file ~/v.wav 1", "dir ~/.hid/ 0", "file ~/.hid/in.wav 1", "done  0", "dir ~/vis/ 0",
        "file ~/vis/in.wav 1", "done  0", "done  0", "search done"}},
  };
  for (const Case& c : cases) {
    // Both flags are written as digits, so the trace "10" means hidden files on and hidden folders
    // off.
    SCOPED_TRACE(std::to_string(c.hidden_files) + std::to_string(c.hidden_folders));
    scanner_.SetFindHiddenFiles(c.hidden_files);
    scanner_.SetFindHiddenFolders(c.hidden_folders);
    EXPECT_THAT(Scan(), ElementsAreArray(c.expected));
  }
}

// A file link is listed under its own name with the size of its target, 7 here. A folder link
// raises no event at all, not even a found event.
TEST_F(TreeScanTest, LinksToFilesAreFilesLinksToFoldersAreNeverFollowed) {
  File("sub/real.wav", 7);
  fs::create_symlink(dir_ / "sub/real.wav", dir_ / "link.wav");
  // Points back to the root, so a scanner that followed it would go round in a circle.
  fs::create_directory_symlink(dir_.Path(), dir_ / "sub/loop");
  scanner_.SetFileMask("*.wav");
  EXPECT_THAT(Scan(), ElementsAre("dir ~/ 0", "file ~/link.wav 7", "dir ~/sub/ 0", "file ~/sub/real.wav 7",
                                  "done  0", "done  0", "search done"));
}

TEST_F(TreeScanTest, SizesFrom2GiBUpAreReportedWhole) {
  // 3 GiB + 5 is 3221225477, more than a signed 32-bit size can hold.
  const int64_t size = (int64_t{3} << 30) + 5;
  File("big.wav");
  fs::resize_file(dir_ / "big.wav", static_cast<uintmax_t>(size));  // sparse, costs no disk
  scanner_.SetFileMask("*.wav");
  EXPECT_THAT(Scan(),
              ElementsAre("dir ~/ 0", "file ~/big.wav " + std::to_string(size), "done  0", "search done"));
}

TEST_F(TreeScanTest, InitialDirectoryIsNormalisedWithOneTrailingSeparator) {
  const std::string root = dir_.Path().string();
  // Given with or without the slash, the folder reads back with exactly one.
  for (const std::string& given : {root, root + "/"}) {
    scanner_.SetInitialDirectory(given);
    scanner_.Execute();
    EXPECT_EQ(scanner_.InitialDirectory(), root + "/");
  }

  // An empty initial directory means the current one, so the test has to change the current folder
  // of the whole process and put it back before the temporary folder goes away.
  const fs::path before = fs::current_path();
  fs::current_path(dir_.Path());
  scanner_.SetInitialDirectory("");
  scanner_.Execute();
  fs::current_path(before);
  // The system reports the current folder with links resolved, so the expected path is made
  // canonical too.
  EXPECT_EQ(scanner_.InitialDirectory(), fs::canonical(dir_.Path()).string() + "/");
}

// The handler tries both mask setters after the first hit. If either took effect, b.wav would no
// longer match and the mask read at the end would differ.
TEST_F(TreeScanTest, MaskWritesDuringASearchAreIgnored) {
  File("a.wav");
  File("b.wav");
  scanner_.SetFileMask("*.wav");
  std::vector<std::string> seen;
  scanner_.SetOnFileFound([&](TTreeScanner& s) {
    EXPECT_TRUE(s.SearchInProgress());
    seen.push_back(fs::path(s.FileFound()).filename().string());
    s.SetFileMask("*.txt");
    s.SetFileMaskCommaText("*.bmp");
  });
  scanner_.SetInitialDirectory(dir_.Path().string());
  scanner_.Execute();
  EXPECT_THAT(seen, ElementsAre("a.wav", "b.wav"));
  EXPECT_EQ(scanner_.FileMask(), "*.wav");
  EXPECT_FALSE(scanner_.SearchInProgress());
}

// An exception from a handler passes through Execute to the caller and stops the scan at once, so
// b.wav is not reported. The search flag must still be cleared on the way out, or later mask
// changes would be ignored; the last two lines check that.
TEST_F(TreeScanTest, HandlerExceptionEndsTheSearchWithoutSearchDone) {
  File("a.wav");
  File("b.wav");
  scanner_.SetFileMask("*.wav");
  int files = 0;
  bool search_done = false;
  scanner_.SetOnFileFound([&](TTreeScanner&) {
    ++files;
    throw std::runtime_error("handler failed");
  });
  scanner_.SetOnSearchDone([&](TTreeScanner&) { search_done = true; });
  scanner_.SetInitialDirectory(dir_.Path().string());
  EXPECT_THROW(scanner_.Execute(), std::runtime_error);
  EXPECT_EQ(files, 1);
  EXPECT_FALSE(search_done);
  EXPECT_FALSE(scanner_.SearchInProgress());
  scanner_.SetFileMask("*.bmp");
  EXPECT_EQ(scanner_.FileMask(), "*.bmp");
}

// The message hook runs before the found event of a folder that is being entered, which keeps a
// long scan responsive at least once per folder.
TEST_F(TreeScanTest, PendingEventsRunOnceAtTheStartOfEveryFolder) {
  Folder("x/deep");
  Folder("y");
  std::vector<std::string> order;
  scanner_.SetProcessMessages([&] { order.push_back("pump"); });
  // FileFound ends in a slash for a folder, so filename() would be empty; parent_path() drops the
  // slash first, turning ".../x/" into "x".
  scanner_.SetOnDirectoryFound(
      [&](TTreeScanner& s) { order.push_back(fs::path(s.FileFound()).parent_path().filename()); });
  scanner_.SetInitialDirectory((dir_ / "x").string());
  scanner_.Execute();
  EXPECT_THAT(order, ElementsAre("pump", "x", "pump", "deep"));

  // In a flat scan x and y are reported but not entered, so there is a single pump for the root.
  order.clear();
  scanner_.SetRecursive(false);
  scanner_.SetInitialDirectory(dir_.Path().string());
  scanner_.Execute();
  EXPECT_THAT(order, ElementsAre("pump", dir_.Path().filename().string(), "x", "y"));
}

}  // namespace
}  // namespace pellmark::scan
