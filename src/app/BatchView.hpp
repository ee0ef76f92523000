#pragma once
// The controller's view for a headless run: the lists are kept in memory and written out at
// the end, each under its tab caption; as the run goes, one line per recording and every
// message go to the error stream, and on a terminal the task-bar title (what the window's
// title would show: the recording being scanned, the countdowns) is kept on one line that is
// rewritten in place. Dialogs are never shown: the folders come from the command line.
#include <chrono>
#include <functional>
#include <map>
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
  // The run in one line: how many were decoded, already done, skipped and failed (each with
  // its reasons), and how long the run took.
  std::string SummaryLine() const;
  int Failed() const { return failed_total_; }
  // Files skipped because their names do not begin with a month: other recorders' names.
  int InvalidMonths() const;

  void ListAdd(batch::TViewList list, std::string_view line) override;
  void ListClear(batch::TViewList list) override;
  void SetApplicationTitle(std::string_view title) override;
  void ShowMessage(std::string_view text) override;
  void ShowFileMessage(std::string_view text, std::string_view file) override;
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

  // The run's counts, by reason, from the recordings' reports and discovery's skip lines.
  std::chrono::steady_clock::time_point run_started_{};
  int decoded_ = 0;
  int already_done_ = 0;
  int skipped_total_ = 0;
  int failed_total_ = 0;
  std::map<std::string, int> skipped_;
  std::map<std::string, int> failed_;
};

}  // namespace pellmark::app
