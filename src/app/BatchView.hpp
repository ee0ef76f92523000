#pragma once
// The controller's view for a headless run: the lists are kept in memory and written out at
// the end, each under its tab caption; as the run goes, one line per recording and every
// message go to the error stream, and on a terminal the task-bar title (what the window's
// title would show: the recording being scanned, the countdowns) is kept on one line that is
// rewritten in place. Dialogs are never shown: the folders come from the command line.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "batch/NullView.hpp"

namespace pellmark::app {

class TBatchView : public batch::TNullView {
 public:
  // stop_signalled is asked wherever the window would handle its input; once it answers
  // true, on_stop runs there (it requests the stop, as Esc does).
  TBatchView(std::ostream& out, std::ostream& err, bool err_is_terminal);

  void SetStopSource(std::function<bool()> stop_signalled, std::function<void()> on_stop);
  // The file the pass-list dialog answers with, once.
  void SetPassListAnswer(std::string path) { pass_list_answer_ = std::move(path); }
  bool TerminateRequested() const { return terminate_requested_; }
  const std::vector<std::string>& Lines(batch::TViewList list) const;
  // The three lists of a run, each under its tab caption, exactly as they hold their lines.
  void PrintLists() const;
  // Ends a rewritten title line, so what follows starts on a line of its own.
  void EndStatusLine();

  void ListAdd(batch::TViewList list, std::string_view line) override;
  void ListClear(batch::TViewList list) override;
  void SetApplicationTitle(std::string_view title) override;
  void ShowMessage(std::string_view text) override;
  void ProcessMessages() override { PollStop(); }
  void RequestTerminate() override { terminate_requested_ = true; }
  std::optional<std::string> ChoosePassListFile(std::string_view initial_folder) override;
  void RecordingDone(const batch::TRecordingReport& report) override;

 private:
  void PollStop();

  std::ostream& out_;
  std::ostream& err_;
  bool err_is_terminal_;
  bool status_shown_ = false;
  bool terminate_requested_ = false;
  std::function<bool()> stop_signalled_;
  std::function<void()> on_stop_;
  std::optional<std::string> pass_list_answer_;
  std::vector<std::string> lists_[4];
};

}  // namespace pellmark::app
