#include "app/BatchView.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "batch/Discovery.hpp"
#include "batch/FileNames.hpp"
#include "batch/ListLines.hpp"

namespace pellmark::app {

using batch::TViewList;

namespace {

constexpr const char* kClearToEnd = "\x1b[K";

size_t ListIndex(TViewList list) { return static_cast<size_t>(list); }

// Discovery's reasons in the summary's words; its skip lines are the only report of those files.
constexpr std::pair<std::string_view, const char*> kDiscoveryReasons[] = {
    {batch::kTooSmallReason, "too small"},
    {batch::kInvalidMonthReason, "invalid month"},
    {batch::kNotInPassListReason, "not in pass list"},
};

// "2 h 05 min", "4 min 10 s", "40 s".
std::string Duration(double seconds) {
  const long total = std::lround(std::max(0.0, seconds));
  char text[48];
  if (total >= 3600) {
    std::snprintf(text, sizeof(text), "%ld h %02ld min", total / 3600, total % 3600 / 60);
  } else if (total >= 60) {
    std::snprintf(text, sizeof(text), "%ld min %02ld s", total / 60, total % 60);
  } else {
    std::snprintf(text, sizeof(text), "%ld s", total);
  }
  return text;
}

std::string Reasons(const std::map<std::string, int>& reasons) {
  std::string text;
  for (const auto& [reason, count] : reasons) {
    text += (text.empty() ? " (" : ", ") + std::to_string(count) + " " + reason;
  }
  return text.empty() ? text : text + ")";
}

}  // namespace

TBatchView::TBatchView(std::ostream& out, std::ostream& err, bool err_is_terminal)
    : out_(out), err_(err), err_is_terminal_(err_is_terminal) {}

void TBatchView::SetStopSource(std::function<bool()> stop_signalled, std::function<void()> on_stop) {
  stop_signalled_ = std::move(stop_signalled);
  on_stop_ = std::move(on_stop);
}

const std::vector<std::string>& TBatchView::Lines(TViewList list) const { return lists_[ListIndex(list)]; }

void TBatchView::ListAdd(TViewList list, std::string_view line) {
  batch::AddListLine(lists_[ListIndex(list)], list, line);
  if (list != TViewList::vlFilesSkipped) return;
  for (const auto& [reason, words] : kDiscoveryReasons) {
    if (line.starts_with(reason)) {
      ++skipped_[words];
      ++skipped_total_;
    }
  }
}

void TBatchView::ListClear(TViewList list) {
  lists_[ListIndex(list)].clear();
  // A run clears its lists first: its time and its counts start here.
  if (list == TViewList::vlFilesFound) {
    run_started_ = std::chrono::steady_clock::now();
    decoded_ = already_done_ = skipped_total_ = failed_total_ = 0;
    skipped_.clear();
    failed_.clear();
  }
}

void TBatchView::SetApplicationTitle(std::string_view title) {
  if (!err_is_terminal_) return;
  err_ << '\r' << title << kClearToEnd << std::flush;
  status_shown_ = true;
}

void TBatchView::EndStatusLine() {
  if (!status_shown_) return;
  err_ << '\r' << kClearToEnd << std::flush;
  status_shown_ = false;
}

void TBatchView::ShowMessage(std::string_view text) {
  EndStatusLine();
  // The window's messages break their lines with carriage returns.
  std::string lines(text);
  std::replace(lines.begin(), lines.end(), '\r', '\n');
  err_ << lines << std::endl;
}

void TBatchView::ShowFileMessage(std::string_view text, std::string_view file) {
  EndStatusLine();
  err_ << text << ": " << file << std::endl;
}

std::optional<std::string> TBatchView::ChoosePassListFile(std::string_view) {
  std::optional<std::string> answer = std::move(pass_list_answer_);
  pass_list_answer_.reset();
  return answer;
}

void TBatchView::RecordingDone(const batch::TRecordingReport& report) {
  EndStatusLine();
  switch (report.Result) {
    case batch::TRecordingResult::rrDecoded:
      ++decoded_;
      break;
    case batch::TRecordingResult::rrAlreadyDone:
      ++already_done_;
      break;
    case batch::TRecordingResult::rrSkipped:
      ++skipped_[report.Reason];
      ++skipped_total_;
      break;
    case batch::TRecordingResult::rrFailed:
      ++failed_[report.Reason];
      ++failed_total_;
      break;
  }
  if (report.Count > 0) err_ << '[' << report.Number << '/' << report.Count << "] ";
  err_ << batch::ExtractFileName(report.Path) << "  " << (report.ClassName.empty() ? "-" : report.ClassName)
       << "  " << (report.Pass.empty() ? "-" : report.Pass) << "  " << report.Outcome;
  // The time left at the mean pace so far: the waits for the decoder make recordings alike.
  if (report.Number > 0 && report.Number < report.Count) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - run_started_).count();
    err_ << "  (about " << Duration(elapsed / report.Number * (report.Count - report.Number)) << " left)";
  }
  err_ << std::endl;
  // The end of a recording is where a stop asked for meanwhile is seen at the latest.
  PollStop();
}

std::string TBatchView::SummaryLine() const {
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - run_started_).count();
  return std::to_string(decoded_) + " decoded, " + std::to_string(already_done_) + " already done, " +
         std::to_string(skipped_total_) + " skipped" + Reasons(skipped_) + ", " +
         std::to_string(failed_total_) + " failed" + Reasons(failed_) + "; the run took " + Duration(elapsed);
}

int TBatchView::InvalidMonths() const {
  const auto found = skipped_.find("invalid month");
  return found == skipped_.end() ? 0 : found->second;
}

void TBatchView::PollStop() {
  if (stop_signalled_ && on_stop_ && stop_signalled_()) on_stop_();
}

void TBatchView::PrintLists() const {
  const std::pair<TViewList, const char*> tabs[] = {{TViewList::vlFilesFound, " Files found "},
                                                    {TViewList::vlProcessingLog, " Processing log "},
                                                    {TViewList::vlFilesSkipped, " Files skipped "}};
  for (const auto& [list, caption] : tabs) {
    out_ << caption << '\n';
    for (const std::string& line : Lines(list)) out_ << line << '\n';
  }
  out_.flush();
}

}  // namespace pellmark::app
