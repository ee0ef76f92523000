#include <string>

#include "batch/FileNames.hpp"
#include "batch/MainCore.hpp"
#include "core/CommaText.hpp"
#include "recording/Satellites.hpp"
#include "settings/OrbelinInfo.hpp"

namespace pellmark::batch {

const std::string kDefaultParamList = recording::DefaultParameterText();

void TMainCore::FormCreate() {
  main_title_ = std::string(kMainTitlePrefix) + services_.FileVersion;
  view_.SetWindowCaption(main_title_);
  view_.SetApplicationTitle(kApplicationTitle);

  candidates_.Clear();
  passes_.Clear();
  year_passes_.clear();
  pass_list_lines_.Clear();

  settings::RegistryStore& store = services_.Store;
  tracker_path_ = settings::GetAppPath(store, settings::kOrbelinAppName);
  pass_list_path_ = settings::TrackerPassListPath(store);
  if (pass_list_path_.empty()) {
    // Start-up goes on to its end either way, so the settings are still written at close.
    view_.ShowMessage(std::string(kOrbelinMissing) + "\r\r" + std::string(kOrbelinRegisterHint));
    view_.RequestTerminate();
  }

  pass_folder_ = ExtractFilePath(pass_list_path_);
  pass_list_path_ = pass_folder_ + std::string(kPassListFileName);
  LoadPassList(true, false);

  decoder_path_ = settings::GetAppPath(store, settings::kDunmerrowAppName);
  if (decoder_path_.empty()) {
    view_.ShowMessage(std::string(kDunmerrowMissing) + "\r\r" + std::string(kDunmerrowRegisterHint));
    view_.RequestTerminate();
  }

  const std::string& program = services_.ProgramName;
  use_local_time_ = std::make_unique<settings::TRegistryBoolean>(
      store, program, std::string(settings::kUseLocalTimeName), false);
  view_.SetMenuChecked(TViewMenuItem::vmUseLocalTime, UseLocalTime());
  DeriveLocalOffset();

  generate_overlay_ = std::make_unique<settings::TRegistryBoolean>(
      store, program, std::string(settings::kGenerateOverlayName), false);
  view_.SetMenuChecked(TViewMenuItem::vmGenerateOverlay, GenerateOverlay());
  view_.SetMenuEnabled(TViewMenuItem::vmRenameOverlay, GenerateOverlay());

  rename_overlay_ = std::make_unique<settings::TRegistryBoolean>(
      store, program, std::string(settings::kRenameOverlayName), false);
  view_.SetMenuChecked(TViewMenuItem::vmRenameOverlay, RenameOverlay());
  process_bitmaps_ = std::make_unique<settings::TRegistryBoolean>(
      store, program, std::string(settings::kProcessBitmapsName), false);
  view_.SetMenuChecked(TViewMenuItem::vmProcessBitmaps, ProcessBitmaps());

  source_path_ =
      std::make_unique<settings::TRegistryString>(store, program, std::string(settings::kSourcePathName), "");
  view_.SetLabel(TViewLabel::laFileSource, "Files from: " + SourcePath());
  dest_path_ = std::make_unique<settings::TRegistryString>(
      store, program, std::string(settings::kDestPathName), SourcePath());
  view_.SetLabel(TViewLabel::laFileDest, "Files to: " + DestPath());

  param_list_ = std::make_unique<settings::TRegistryString>(
      store, program, std::string(settings::kParamListName), std::string(kDefaultParamList));
  decoder_params_ = core::ReadCommaText(param_list_->Value());
}

void TMainCore::DeriveLocalOffset() {
  time_zone_ = services_.QueryTimeZone ? services_.QueryTimeZone() : platform::TimeZoneInformation{};
  use_local_time_caption_ = "Use local time";
  if (time_zone_.state == platform::TimeZoneState::Standard) {
    use_local_time_caption_ = "Use local " + time_zone_.standardName;
  } else if (time_zone_.state == platform::TimeZoneState::Daylight) {
    use_local_time_caption_ = "Use local " + time_zone_.daylightName;
  }
  view_.SetMenuCaption(TViewMenuItem::vmUseLocalTime, use_local_time_caption_);
  // Fixed until the program ends: turning the option on later is stored, not applied.
  local_offset_minutes_ = recording::RecordingZone(UseLocalTime(), time_zone_).OffsetMinutes;
}

void TMainCore::FormShow() {
  if (!SourcePath().empty()) {
    view_.SetButtonHint(TViewButton::vbGo, (ProcessBitmaps() ? "Process all wave/bitmap files in folder: "
                                                             : "Process all wave files in folder: ") +
                                               SourcePath());
  } else {
    view_.SetButtonHint(TViewButton::vbGo, "Process all wave files in folder");
    view_.ShowMessage("Click on Scan to process a folder of files.");
  }
}

void TMainCore::FormDestroy() {
  candidates_.Clear();
  passes_.Clear();
  year_passes_.clear();
  pass_list_lines_.Clear();
  if (param_list_) param_list_->SetValue(core::WriteCommaText(decoder_params_));
  if (keep_stored_folders_) {
    if (source_path_) source_path_->Discard();
    if (dest_path_) dest_path_->Discard();
  }
  // All in one write of the store: when the store refuses it, every one keeps its earlier value
  // and the user hears of it once, here, with the names in this order.
  settings::TRegistryVariable* const kept[] = {keep_stored_folders_ ? nullptr : source_path_.get(),
                                               keep_stored_folders_ ? nullptr : dest_path_.get(),
                                               use_local_time_.get(),
                                               generate_overlay_.get(),
                                               rename_overlay_.get(),
                                               process_bitmaps_.get(),
                                               param_list_.get()};
  const settings::WriteResult written = settings::TRegistryVariable::WriteTogether(kept);
  std::string lost;
  if (!written) {
    for (const settings::TRegistryVariable* setting : kept) {
      if (setting != nullptr) lost += (lost.empty() ? "" : ", ") + setting->ValueName();
    }
  }
  source_path_.reset();
  dest_path_.reset();
  use_local_time_.reset();
  generate_overlay_.reset();
  rename_overlay_.reset();
  process_bitmaps_.reset();
  param_list_.reset();
  decoder_params_.clear();
  if (!lost.empty()) {
    settings_lost_ = true;
    view_.ShowMessage("The settings could not be saved in " + services_.Store.Path().string() + " (" +
                      written.Reason() + "); these keep their earlier values: " + lost + ".");
  }
}

}  // namespace pellmark::batch
