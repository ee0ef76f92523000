#pragma once
// A view that keeps on screen only in memory: the four lists, the texts of labels, hints,
// captions and menu items, and one ordered log of the calls that matter for order (messages,
// page changes, terminate requests, event processing). Dialog answers are queued in advance;
// an empty queue means the user cancels.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "batch/ViewInterface.hpp"

namespace pellmark::batch::test {

class TMemoryView : public TMainView {
 public:
  void ListAdd(TViewList list, std::string_view line) override;
  void ListClear(TViewList list) override;
  void ListShowLast(TViewList list) override;
  void ListRepaint(TViewList list) override;
  void SetWindowCaption(std::string_view caption) override { window_caption = caption; }
  void SetApplicationTitle(std::string_view title) override { application_title = title; }
  void SetLabel(TViewLabel label, std::string_view text) override { labels[label] = text; }
  void SetButtonHint(TViewButton button, std::string_view hint) override { hints[button] = hint; }
  void SetButtonCaption(TViewButton button, std::string_view caption) override {
    button_captions[button] = caption;
  }
  void SetButtonEnabled(TViewButton button, bool enabled) override { button_enabled[button] = enabled; }
  void SetButtonVisible(TViewButton button, bool visible) override { button_visible[button] = visible; }
  void FocusButton(TViewButton button) override { focused = button; }
  void SetMenuChecked(TViewMenuItem item, bool checked) override { menu_checked[item] = checked; }
  void SetMenuEnabled(TViewMenuItem item, bool enabled) override { menu_enabled[item] = enabled; }
  void SetMenuCaption(TViewMenuItem item, std::string_view caption) override {
    menu_captions[item] = caption;
  }
  void ShowPage(TViewPage page) override;
  void ShowMessage(std::string_view text) override;
  void RecordingDone(const TRecordingReport& report) override {
    outcomes.push_back(report.Outcome);
    results.push_back(report.Result);
    reports.push_back(report);
  }
  void ProcessMessages() override;
  void RequestTerminate() override;
  std::optional<std::string> BrowseFolder(std::string_view caption, std::string_view preset) override;
  std::optional<std::string> ChoosePassListFile(std::string_view initial_folder) override;

  const std::vector<std::string>& Lines(TViewList list) { return lists[list]; }

  std::map<TViewList, std::vector<std::string>> lists;
  std::vector<TRecordingResult> results;  // of each RecordingDone, beside its outcome
  std::vector<TRecordingReport> reports;  // each RecordingDone's whole report
  std::string window_caption;
  std::string application_title;
  std::map<TViewLabel, std::string> labels;
  std::map<TViewButton, std::string> hints;
  std::map<TViewButton, std::string> button_captions;
  std::map<TViewButton, bool> button_enabled;
  std::map<TViewButton, bool> button_visible;
  std::optional<TViewButton> focused;
  std::map<TViewMenuItem, bool> menu_checked;
  std::map<TViewMenuItem, bool> menu_enabled;
  std::map<TViewMenuItem, std::string> menu_captions;
  std::vector<std::string> messages;
  // Each recording's outcome, in the order the run took them.
  std::vector<std::string> outcomes;
  bool terminate_requested = false;
  int events_processed = 0;
  // "message: ...", "page ...", "terminate", "events": the calls whose order tests check.
  std::vector<std::string> calls;

  std::deque<std::optional<std::string>> folder_answers;
  std::deque<std::optional<std::string>> file_answers;
  std::vector<std::string> dialog_requests;  // "browse <caption> @<preset>", "pass list @<folder>"
  // Run at every ProcessMessages, as a user's key press handled there would be.
  std::function<void()> on_process_messages;
};

}  // namespace pellmark::batch::test
