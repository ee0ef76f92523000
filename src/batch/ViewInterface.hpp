#pragma once
// What the controller core needs from whoever shows it: the Qt main window, the command-line
// front end, or an in-memory recorder in tests. The core decides every text and every order;
// a view only puts them on screen (or on stdout) and answers the few questions that need the
// user (folder and file choices). Calls come on the thread that drives the core.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::batch {

// The four tab lists of the main window.
enum class TViewList { vlPasses, vlFilesFound, vlProcessingLog, vlFilesSkipped };

// The tabs, in their order on the page control.
enum class TViewPage { vpPasses, vpFilesFound, vpProcessingLog, vpFilesSkipped };

enum class TViewLabel { laPassSource, laFileSource, laFileDest };

enum class TViewButton { vbGo, vbReload, vbExit, vbTimeout };

// Menu items whose check mark, enabled state or caption the core sets.
enum class TViewMenuItem {
  vmGenerateOverlay,
  vmRenameOverlay,
  vmProcessBitmaps,
  vmUseLocalTime,
  vmOpenFolder,
  vmLoadPassList,
  vmAppendPassList,
};

// How a recording of a run ended, for a summary of the run.
enum class TRecordingResult {
  rrDecoded,      // its image was written
  rrAlreadyDone,  // an image of it was there before
  rrSkipped,      // not decoded, for a reason the skipped list gives (unknown type, no pass, ...)
  rrFailed,       // it should have been decoded and was not, or processing it raised
};

// What became of one recording of a run, for views that report progress as it happens (a
// command-line run on stderr); the lists already hold the same facts in their own words.
struct TRecordingReport {
  std::string Path;
  std::string ClassName;  // the class the analyser named; empty when none was
  std::string Pass;       // the matched pass as "TimeKey Satellite"; empty when none was
  std::string Outcome;    // what happened, in a few words: "already done", "decoded", ...
  TRecordingResult Result = TRecordingResult::rrFailed;
  std::string Reason;  // skipped or failed: why, in a few words ("unknown type", "no image written")
  int Number = 0;      // the recording's place in the run, from 1, and how many the run takes
  int Count = 0;
  // The image the decoder wrote for it, as the decoder was asked to name it (the bitmap's
  // output has no extension); empty when none was written.
  std::string Output;
  // The tracker's overlay picture of its pass under the name it has after the run (renamed
  // after the recording when the option says so); empty when there is none.
  std::string Overlay;
  // The processing log's lines of this recording, the blank separators left out.
  std::vector<std::string> Log;
};

class TMainView {
 public:
  virtual ~TMainView() = default;

  // Lists. The skipped list keeps its lines in alphabetical order (core::CompareText), so
  // that skip reasons group together: the view sorts it, as a sorted list widget does, and a
  // view that prints as it goes (a log on stdout) may simply append. The others append.
  virtual void ListAdd(TViewList list, std::string_view line) = 0;
  virtual void ListClear(TViewList list) = 0;
  // Select the last line so the list scrolls to it, and repaint the list at once.
  virtual void ListShowLast(TViewList list) = 0;
  virtual void ListRepaint(TViewList list) = 0;

  virtual void SetWindowCaption(std::string_view caption) = 0;
  // The text of the program's task-bar entry.
  virtual void SetApplicationTitle(std::string_view title) = 0;
  virtual void SetLabel(TViewLabel label, std::string_view text) = 0;
  virtual void SetButtonHint(TViewButton button, std::string_view hint) = 0;
  virtual void SetButtonCaption(TViewButton button, std::string_view caption) = 0;
  virtual void SetButtonEnabled(TViewButton button, bool enabled) = 0;
  virtual void SetButtonVisible(TViewButton button, bool visible) = 0;
  virtual void FocusButton(TViewButton button) = 0;
  virtual void SetMenuChecked(TViewMenuItem item, bool checked) = 0;
  virtual void SetMenuEnabled(TViewMenuItem item, bool enabled) = 0;
  virtual void SetMenuCaption(TViewMenuItem item, std::string_view caption) = 0;
  virtual void ShowPage(TViewPage page) = 0;

  // A modal message with an OK button (a command-line view prints it and goes on).
  virtual void ShowMessage(std::string_view text) = 0;
  // A message about one file, which it names (the WAV player's "File is not a PCM file").
  virtual void ShowFileMessage(std::string_view text, std::string_view file) {
    ShowMessage(std::string(text) + "\r\r" + std::string(file));
  }
  // Let pending user input and repaints run; this is where Esc and the timeout button reach
  // the core (a command-line view checks its signals here).
  virtual void ProcessMessages() = 0;
  // Ask the program to end once its event loop runs; start-up still finishes first.
  virtual void RequestTerminate() = 0;
  // One recording of a run is done with (skipped, failed or handed to the decoder). A window
  // has nothing to add to its lists here.
  virtual void RecordingDone(const TRecordingReport& report) { (void)report; }

  // The folder browser, preset to a folder; nullopt when the user cancels.
  virtual std::optional<std::string> BrowseFolder(std::string_view caption, std::string_view preset) = 0;
  // The pass-list file dialog ("Choose pass list file", *.txt, existing files only);
  // nullopt when the user cancels.
  virtual std::optional<std::string> ChoosePassListFile(std::string_view initial_folder) = 0;
};

}  // namespace pellmark::batch
