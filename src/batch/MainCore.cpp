#include "batch/MainCore.hpp"

#include <stdexcept>

namespace pellmark::batch {

namespace {

constexpr char kEscape = 27;

}  // namespace

TMainCore::TMainCore(TMainView& view, TMainCoreServices services)
    : view_(view), services_(std::move(services)) {
  tree_scanner_.SetRecursive(false);
  tree_scanner_.SetFileMask("*.wav");
  tree_scanner_.SetOnFileFound([this](scan::TTreeScanner& sender) { TreeScannerFileFound(sender); });
  tree_scanner_.SetProcessMessages([this] { view_.ProcessMessages(); });
}

TMainCore::~TMainCore() {
  // A front end that never reached its close still keeps the user's settings.
  FormDestroy();
}

// ---- settings

settings::TRegistryBoolean& TMainCore::Setting(
    const std::unique_ptr<settings::TRegistryBoolean>& setting) const {
  if (!setting) throw std::logic_error("settings are available from FormCreate to FormDestroy");
  return *setting;
}

settings::TRegistryString& TMainCore::Setting(
    const std::unique_ptr<settings::TRegistryString>& setting) const {
  if (!setting) throw std::logic_error("settings are available from FormCreate to FormDestroy");
  return *setting;
}

bool TMainCore::UseLocalTime() const { return Setting(use_local_time_).Value(); }
void TMainCore::SetUseLocalTime(bool value) { Setting(use_local_time_).SetValue(value); }
bool TMainCore::GenerateOverlay() const { return Setting(generate_overlay_).Value(); }
void TMainCore::SetGenerateOverlay(bool value) { Setting(generate_overlay_).SetValue(value); }
bool TMainCore::RenameOverlay() const { return Setting(rename_overlay_).Value(); }
void TMainCore::SetRenameOverlay(bool value) { Setting(rename_overlay_).SetValue(value); }
bool TMainCore::ProcessBitmaps() const { return Setting(process_bitmaps_).Value(); }
void TMainCore::SetProcessBitmaps(bool value) { Setting(process_bitmaps_).SetValue(value); }
const std::string& TMainCore::SourcePath() const { return Setting(source_path_).Value(); }
void TMainCore::SetSourcePath(std::string value) { Setting(source_path_).SetValue(std::move(value)); }
const std::string& TMainCore::DestPath() const { return Setting(dest_path_).Value(); }
void TMainCore::SetDestPath(std::string value) { Setting(dest_path_).SetValue(std::move(value)); }

// ---- options and folders

void TMainCore::MenuOptionsGenerateOverlayClick() {
  SetGenerateOverlay(!GenerateOverlay());
  view_.SetMenuChecked(TViewMenuItem::vmGenerateOverlay, GenerateOverlay());
  view_.SetMenuEnabled(TViewMenuItem::vmRenameOverlay, GenerateOverlay());
}

void TMainCore::MenuOptionsRenameOverlayFilesClick() {
  SetRenameOverlay(!RenameOverlay());
  view_.SetMenuChecked(TViewMenuItem::vmRenameOverlay, RenameOverlay());
}

void TMainCore::MenuOptionsProcessBitmapsClick() {
  SetProcessBitmaps(!ProcessBitmaps());
  view_.SetMenuChecked(TViewMenuItem::vmProcessBitmaps, ProcessBitmaps());
}

void TMainCore::MenuOptionsUseLocalTimeClick() {
  SetUseLocalTime(!UseLocalTime());
  view_.SetMenuChecked(TViewMenuItem::vmUseLocalTime, UseLocalTime());
}

void TMainCore::MenuOptionsDestinationFolderClick() {
  if (std::optional<std::string> folder = view_.BrowseFolder("Choose destination files folder", DestPath())) {
    SetDestPath(std::move(*folder));
    view_.SetLabel(TViewLabel::laFileDest, "Files to: " + DestPath());
  }
}

// ---- stop and wait

void TMainCore::FormKeyPress(char key) {
  if (key == kEscape) stop_requested_ = true;
}

void TMainCore::ButtonTimeoutClick() { stop_requested_ = true; }

void TMainCore::WaitStep(int32_t ms) {
  view_.ProcessMessages();
  services_.Sleeper.Sleep(ms);
  // Only the requested sleep counts: time spent on events makes a wait longer by the clock.
  wait_elapsed_ms_ += ms;
}

}  // namespace pellmark::batch
