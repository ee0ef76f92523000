/*
 * Records what the core does to its screen so that a test can inspect it afterwards. Adding and
 * clearing lines changes the stored lists and leaves no entry in calls, while show-last and
 * repaint leave only an entry there.
 */
#include "MemoryView.hpp"

#include "batch/ListLines.hpp"

namespace pellmark::batch::test {

void TMemoryView::ListAdd(TViewList list, std::string_view line) { AddListLine(lists[list], list, line); }

void TMemoryView::ListClear(TViewList list) { lists[list].clear(); }
void TMemoryView::ListShowLast(TViewList list) { calls.push_back("show last " + std::to_string(int(list))); }
void TMemoryView::ListRepaint(TViewList list) { calls.push_back("repaint " + std::to_string(int(list))); }

void TMemoryView::ShowPage(TViewPage page) { calls.push_back("page " + std::to_string(int(page))); }

void TMemoryView::ShowMessage(std::string_view text) {
  messages.emplace_back(text);
  calls.push_back("message: " + std::string(text));
}

void TMemoryView::ProcessMessages() {
  ++events_processed;
  calls.push_back("events");
  // Runs after "events" is logged, so whatever the hook sets off is logged behind it.
  if (on_process_messages) on_process_messages();
}

void TMemoryView::RequestTerminate() {
  terminate_requested = true;
  calls.push_back("terminate");
}

std::optional<std::string> TMemoryView::BrowseFolder(std::string_view caption, std::string_view preset) {
  dialog_requests.push_back("browse " + std::string(caption) + " @" + std::string(preset));
  if (folder_answers.empty()) return std::nullopt;
  // Copied before pop_front destroys the element. A queued nullopt is a cancel too, so a test can
  // place one between two real answers.
  std::optional<std::string> answer = folder_answers.front();
  folder_answers.pop_front();
  return answer;
}

std::optional<std::string> TMemoryView::ChoosePassListFile(std::string_view initial_folder) {
  dialog_requests.push_back("pass list @" + std::string(initial_folder));
  if (file_answers.empty()) return std::nullopt;
  std::optional<std::string> answer = file_answers.front();
  file_answers.pop_front();
  return answer;
}

}  // namespace pellmark::batch::test
