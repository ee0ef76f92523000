#include "app/BatchView.hpp"

#include <algorithm>

#include "batch/FileNames.hpp"
#include "batch/ListLines.hpp"

namespace pellmark::app {

using batch::TViewList;

namespace {

constexpr const char* kClearToEnd = "\x1b[K";

size_t ListIndex(TViewList list) { return static_cast<size_t>(list); }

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
}

void TBatchView::ListClear(TViewList list) { lists_[ListIndex(list)].clear(); }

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

std::optional<std::string> TBatchView::ChoosePassListFile(std::string_view) {
  std::optional<std::string> answer = std::move(pass_list_answer_);
  pass_list_answer_.reset();
  return answer;
}

void TBatchView::RecordingDone(const batch::TRecordingReport& report) {
  EndStatusLine();
  err_ << batch::ExtractFileName(report.Path) << "  " << (report.ClassName.empty() ? "-" : report.ClassName)
       << "  " << (report.Pass.empty() ? "-" : report.Pass) << "  " << report.Outcome << std::endl;
  // The end of a recording is where a stop asked for meanwhile is seen at the latest.
  PollStop();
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
