#pragma once
// A view that shows nothing and cancels every dialog: the base for views that care about a
// few of the core's calls only (a headless run, a benchmark), which override just those.
#include <optional>
#include <string>
#include <string_view>

#include "batch/ViewInterface.hpp"

namespace pellmark::batch {

class TNullView : public TMainView {
 public:
  void ListAdd(TViewList, std::string_view) override {}
  void ListClear(TViewList) override {}
  void ListShowLast(TViewList) override {}
  void ListRepaint(TViewList) override {}
  void SetWindowCaption(std::string_view) override {}
  void SetApplicationTitle(std::string_view) override {}
  void SetLabel(TViewLabel, std::string_view) override {}
  void SetButtonHint(TViewButton, std::string_view) override {}
  void SetButtonCaption(TViewButton, std::string_view) override {}
  void SetButtonEnabled(TViewButton, bool) override {}
  void SetButtonVisible(TViewButton, bool) override {}
  void FocusButton(TViewButton) override {}
  void SetMenuChecked(TViewMenuItem, bool) override {}
  void SetMenuEnabled(TViewMenuItem, bool) override {}
  void SetMenuCaption(TViewMenuItem, std::string_view) override {}
  void ShowPage(TViewPage) override {}
  void ShowMessage(std::string_view) override {}
  void ProcessMessages() override {}
  void RequestTerminate() override {}
  std::optional<std::string> BrowseFolder(std::string_view, std::string_view) override {
    return std::nullopt;
  }
  std::optional<std::string> ChoosePassListFile(std::string_view) override { return std::nullopt; }
};

}  // namespace pellmark::batch
