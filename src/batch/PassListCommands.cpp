#include <optional>
#include <string>
#include <vector>

#include "batch/MainCore.hpp"
#include "passlist/PassList.hpp"
#include "passlist/WholeNumber.hpp"

namespace pellmark::batch {

void TMainCore::LoadPassList(bool replace, bool ask) {
  pass_source_label_.clear();
  view_.SetLabel(TViewLabel::laPassSource, pass_source_label_);
  if (ask) {
    if (std::optional<std::string> chosen = view_.ChoosePassListFile(pass_folder_)) pass_list_path_ = *chosen;
  }
  if (std::optional<std::vector<std::string>> lines = passlist::ReadPassListFile(pass_list_path_)) {
    if (replace) {
      core::StringList fresh(true, core::TDuplicates::dupIgnore);
      for (std::string& line : *lines) fresh.Add(std::move(line));
      pass_list_lines_ = std::move(fresh);
      pass_source_label_ = "Pass list read from " + pass_list_path_;
    } else {
      for (std::string& line : *lines) pass_list_lines_.Add(std::move(line));
      pass_source_label_ = "Pass list appended from " + pass_list_path_;
    }
    view_.SetLabel(TViewLabel::laPassSource, pass_source_label_);
  }
  view_.SetButtonHint(TViewButton::vbReload, pass_source_label_);
  try {
    ParsePassList();
  } catch (const passlist::EConvertError& error) {
    view_.ShowMessage(error.what());
    return;
  }
  view_.ShowPage(TViewPage::vpPasses);
}

void TMainCore::ParsePassList() {
  year_passes_.clear();
  dated_pass_list_ = passlist::HasDatedLines(pass_list_lines_);
  passlist::ParsePassLines(pass_list_lines_, passes_, first_pass_day_, last_pass_day_);
  view_.ListClear(TViewList::vlPasses);
  for (int i = 0; i < passes_.Count(); ++i) {
    view_.ListAdd(TViewList::vlPasses, passlist::PassListBoxLine(*passes_.ObjectAs<TPassDetails>(i)));
  }
}

const passlist::TPassSet& TMainCore::YearPasses(int year) {
  const auto found = year_passes_.find(year);
  if (found != year_passes_.end()) return found->second;
  passlist::TPassSet& set = year_passes_[year];
  try {
    passlist::ParseYearPasses(pass_list_lines_, year, set);
  } catch (const passlist::EConvertError&) {
    // Shown when the list was parsed; the passes before the bad line stay, as they do there.
  }
  return set;
}

const core::StringList& TMainCore::PassesFor(const TSatelliteSignalFile& file) {
  return file.Year != 0 ? YearPasses(file.Year).Passes : passes_;
}

// A run holds records of Passes, so the list is not replaced under it.
void TMainCore::ButtonReloadClick() {
  if (!running_) LoadPassList(true, false);
}
void TMainCore::MenuPasslistLoadClick() {
  if (!running_) LoadPassList(true, true);
}
void TMainCore::MenuPasslistAppendClick() {
  if (!running_) LoadPassList(false, true);
}

}  // namespace pellmark::batch
