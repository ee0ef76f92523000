#pragma once
// The main window: a thin Qt view over the controller core. It owns the core, shows what the
// core tells it through TMainView, and forwards its menu commands, buttons and key presses
// to the core's handlers. A run happens inside the handler of "Scan folder" (or "Open
// folder..."), on this thread; events are handled only where the core processes them (its
// waits and the folder scan). While a run is in progress the commands that start another
// run or replace the pass list are unavailable, and a close request waits for the run's end.
#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

#include "batch/MainCore.hpp"
#include "batch/ViewInterface.hpp"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;

namespace pellmark::app {

class TFormParameters;
class TAboutPellmark;
class TPicturesTab;

class TFormMain : public QMainWindow, public batch::TMainView {
 public:
  // Builds the widgets and the two dialogs and runs start-up (the settings are read, the
  // companions looked up, the pass list loaded) before it returns; start-up messages are
  // shown modally on the way. The services' references must outlive the window.
  explicit TFormMain(batch::TMainCoreServices services, QWidget* parent = nullptr);
  // Writes the settings.
  ~TFormMain() override;

  batch::TMainCore& Core() { return *core_; }
  // Start-up asked the program to end (a companion is missing).
  bool TerminateRequested() const { return terminate_requested_; }
  bool Running() const { return core_->Running(); }
  // The text of the program's task-bar entry, also shown in the status bar.
  const QString& ApplicationTitle() const { return application_title_; }

  QTabWidget* PageControl() const { return page_control_; }
  QListWidget* ListBox(batch::TViewList list) const;
  QLabel* Label(batch::TViewLabel label) const;
  QPushButton* Button(batch::TViewButton button) const;
  QAction* MenuItem(batch::TViewMenuItem item) const;
  TFormParameters* FormParameters() const { return form_parameters_; }
  TAboutPellmark* AboutBox() const { return about_box_; }
  TPicturesTab* PicturesTab() const { return pictures_; }

  // ---- handlers of the window's commands
  void ButtonGoClick();
  void MenuFileOpenClick();
  void MenuPasslistLoadClick();
  void MenuPasslistAppendClick();
  void MenuOptionsParametersClick();
  void MenuHelpAboutClick();

  // ---- TMainView
  void ListAdd(batch::TViewList list, std::string_view line) override;
  void ListClear(batch::TViewList list) override;
  void ListShowLast(batch::TViewList list) override;
  void ListRepaint(batch::TViewList list) override;
  void SetWindowCaption(std::string_view caption) override;
  void SetApplicationTitle(std::string_view title) override;
  void SetLabel(batch::TViewLabel label, std::string_view text) override;
  void SetButtonHint(batch::TViewButton button, std::string_view hint) override;
  void SetButtonCaption(batch::TViewButton button, std::string_view caption) override;
  void SetButtonEnabled(batch::TViewButton button, bool enabled) override;
  void SetButtonVisible(batch::TViewButton button, bool visible) override;
  void FocusButton(batch::TViewButton button) override;
  void SetMenuChecked(batch::TViewMenuItem item, bool checked) override;
  void SetMenuEnabled(batch::TViewMenuItem item, bool enabled) override;
  void SetMenuCaption(batch::TViewMenuItem item, std::string_view caption) override;
  void ShowPage(batch::TViewPage page) override;
  void ShowMessage(std::string_view text) override;
  void ProcessMessages() override;
  void RequestTerminate() override;
  // The recording's picture, if it left one, joins the Pictures tab; a run's first recording
  // replaces the last run's pictures there.
  void RecordingDone(const batch::TRecordingReport& report) override;
  std::optional<std::string> BrowseFolder(std::string_view caption, std::string_view preset) override;
  std::optional<std::string> ChoosePassListFile(std::string_view initial_folder) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateWidgets();
  void CreateMenus();
  // Runs a command that may start a run; a close asked for during the run happens after it.
  void RunCommand(const std::function<void()>& command);
  // Keeps an error of the core from leaving an event handler: it is shown instead.
  void Guarded(const std::function<void()>& command);
  bool RouteKeyPress(QKeyEvent* event);

  std::unique_ptr<batch::TMainCore> core_;
  bool close_pending_ = false;
  bool terminate_requested_ = false;
  bool shown_once_ = false;
  QString application_title_;

  QTabWidget* page_control_ = nullptr;
  QListWidget* list_passes_ = nullptr;
  QListWidget* list_files_found_ = nullptr;
  QListWidget* list_processing_log_ = nullptr;
  QListWidget* list_files_skipped_ = nullptr;
  TPicturesTab* pictures_ = nullptr;
  QLabel* label_pass_source_ = nullptr;
  QLabel* label_file_source_ = nullptr;
  QLabel* label_file_dest_ = nullptr;
  QLabel* status_title_ = nullptr;
  QPushButton* button_go_ = nullptr;
  QPushButton* button_reload_ = nullptr;
  QPushButton* button_exit_ = nullptr;
  QPushButton* button_timeout_ = nullptr;

  QAction* menu_file_open_ = nullptr;
  QAction* menu_file_exit_ = nullptr;
  QAction* menu_passlist_load_ = nullptr;
  QAction* menu_passlist_append_ = nullptr;
  QAction* menu_generate_overlay_ = nullptr;
  QAction* menu_rename_overlay_ = nullptr;
  QAction* menu_process_bitmaps_ = nullptr;
  QAction* menu_use_local_time_ = nullptr;
  QAction* menu_parameters_ = nullptr;
  QAction* menu_destination_folder_ = nullptr;
  QAction* menu_help_about_ = nullptr;

  TFormParameters* form_parameters_ = nullptr;
  TAboutPellmark* about_box_ = nullptr;
};

}  // namespace pellmark::app
