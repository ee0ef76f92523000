#include "app/MainForm.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/AboutForm.hpp"
#include "app/Parameters.hpp"
#include "app/PicturesTab.hpp"
#include "core/CommaText.hpp"
#include "core/StringList.hpp"

namespace pellmark::app {

namespace {

using batch::TViewButton;
using batch::TViewLabel;
using batch::TViewList;
using batch::TViewMenuItem;
using batch::TViewPage;

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// A tab whose list box fills it, under an optional label.
QWidget* ListTab(QListWidget* list, QLabel* label) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  if (label != nullptr) layout->addWidget(label);
  layout->addWidget(list, 1);
  return page;
}

QListWidget* NewList(const char* name) {
  auto* list = new QListWidget;
  list->setObjectName(name);
  // Uniform sizes would take every line's width from the first one and hide the long lines'
  // ends; batched layout keeps a list of 100,000 lines responsive without it.
  list->setLayoutMode(QListView::Batched);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // Log lines carry whole paths and parameter strings: scroll sideways rather than cut them.
  list->setTextElideMode(Qt::ElideNone);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return list;
}

QLabel* NewLabel(const char* name) {
  auto* label = new QLabel;
  label->setObjectName(name);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QPushButton* NewButton(const char* name, const char* caption) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  return button;
}

}  // namespace

TFormMain::TFormMain(batch::TMainCoreServices services, QWidget* parent) : QMainWindow(parent) {
  setObjectName("FormMain");
  CreateWidgets();
  CreateMenus();
  resize(820, 560);

  core_ = std::make_unique<batch::TMainCore>(*this, std::move(services));
  Guarded([this] { core_->FormCreate(); });

  // Created after the window and kept hidden until shown modally.
  form_parameters_ = new TFormParameters(this);
  about_box_ = new TAboutPellmark(this);
}

TFormMain::~TFormMain() {
  try {
    core_->FormDestroy();
  } catch (const std::exception&) {
    // Nothing can be shown any more; the store keeps what it had.
  }
  core_.reset();
}

void TFormMain::CreateWidgets() {
  label_pass_source_ = NewLabel("LabelPassSource");
  label_file_source_ = NewLabel("LabelFileSource");
  label_file_dest_ = NewLabel("LabelFileDest");
  list_passes_ = NewList("ListBoxPasses");
  list_files_found_ = NewList("ListBoxFilesFound");
  list_processing_log_ = NewList("ListBoxProcessingLog");
  list_files_skipped_ = NewList("ListBoxFilesSkipped");

  page_control_ = new QTabWidget;
  page_control_->setObjectName("PageControl");
  page_control_->addTab(ListTab(list_passes_, label_pass_source_), " Available passes ");
  page_control_->addTab(ListTab(list_files_found_, label_file_source_), " Files found ");
  page_control_->addTab(ListTab(list_processing_log_, label_file_dest_), " Processing log ");
  page_control_->addTab(ListTab(list_files_skipped_, nullptr), " Files skipped ");
  page_control_->widget(0)->setObjectName("TabSheetPasses");
  page_control_->widget(1)->setObjectName("TabSheetFilesFound");
  page_control_->widget(2)->setObjectName("TabSheetProcessingLog");
  page_control_->widget(3)->setObjectName("TabSheetFilesSkipped");
  // After the four lists, so theirs keep the places the core shows them by.
  pictures_ = new TPicturesTab;
  page_control_->addTab(pictures_, " Pictures ");
  // The window's one folder browser, starting where the pictures go.
  pictures_->SetFolderChooser([this] {
    const std::string& start = core_->DestPath().empty() ? core_->SourcePath() : core_->DestPath();
    return Q(BrowseFolder("Choose a folder of pictures", start).value_or(std::string()));
  });

  button_go_ = NewButton("ButtonGo", "Scan folder");
  button_reload_ = NewButton("ButtonReload", "Reload pass list");
  button_exit_ = NewButton("ButtonExit", "Exit");
  button_timeout_ = NewButton("ButtonTimeout", "");
  button_timeout_->setVisible(false);
  button_timeout_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  connect(button_go_, &QPushButton::clicked, this, [this] { ButtonGoClick(); });
  connect(button_reload_, &QPushButton::clicked, this,
          [this] { Guarded([this] { core_->ButtonReloadClick(); }); });
  connect(button_exit_, &QPushButton::clicked, this, [this] { close(); });
  connect(button_timeout_, &QPushButton::clicked, this,
          [this] { Guarded([this] { core_->ButtonTimeoutClick(); }); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(button_go_);
  buttons->addWidget(button_reload_);
  buttons->addWidget(button_timeout_, 1);
  buttons->addStretch();
  buttons->addWidget(button_exit_);

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(page_control_, 1);
  layout->addLayout(buttons);
  setCentralWidget(central);

  // The task-bar title changes during a run (the countdowns); most Linux task bars show only
  // the window caption, so the status bar shows it as well.
  status_title_ = new QLabel;
  status_title_->setObjectName("StatusTitle");
  statusBar()->addWidget(status_title_, 1);
}

void TFormMain::CreateMenus() {
  const auto add = [this](QMenu* menu, const char* name, const char* caption, auto handler) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  const auto checkable = [](QAction* action) {
    action->setCheckable(true);
    return action;
  };

  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("MenuFile");
  menu_file_open_ = add(file, "MenuFileOpen", "&Open folder...", [this] { MenuFileOpenClick(); });
  menu_file_exit_ = add(file, "MenuFileExit", "E&xit", [this] { close(); });

  QMenu* pass_list = menuBar()->addMenu("&Pass list");
  pass_list->setObjectName("MenuPasslist");
  menu_passlist_load_ =
      add(pass_list, "MenuPasslistLoad", "&Load pass list...", [this] { MenuPasslistLoadClick(); });
  menu_passlist_append_ =
      add(pass_list, "MenuPasslistAppend", "&Append to pass list...", [this] { MenuPasslistAppendClick(); });

  QMenu* options = menuBar()->addMenu("&Options");
  options->setObjectName("MenuOptions");
  // The core sets the check marks itself after it flips the setting, so a toggle stays in
  // step with the stored value even if the setting could not be changed.
  menu_generate_overlay_ = checkable(add(options, "MenuOptionsGenerateOverlay", "&Generate overlay", [this] {
    Guarded([this] { core_->MenuOptionsGenerateOverlayClick(); });
  }));
  menu_rename_overlay_ =
      checkable(add(options, "MenuOptionsRenameOverlayFiles", "&Rename overlay files",
                    [this] { Guarded([this] { core_->MenuOptionsRenameOverlayFilesClick(); }); }));
  menu_process_bitmaps_ = checkable(add(options, "MenuOptionsProcessBitmaps", "Process &bitmaps", [this] {
    Guarded([this] { core_->MenuOptionsProcessBitmapsClick(); });
  }));
  menu_use_local_time_ = checkable(add(options, "MenuOptionsUseLocalTime", "Use local time", [this] {
    Guarded([this] { core_->MenuOptionsUseLocalTimeClick(); });
  }));
  options->addSeparator();
  menu_parameters_ =
      add(options, "MenuOptionsParameters", "&Parameters...", [this] { MenuOptionsParametersClick(); });
  menu_destination_folder_ = add(options, "MenuOptionsDestinationFolder", "&Destination folder...",
                                 [this] { Guarded([this] { core_->MenuOptionsDestinationFolderClick(); }); });

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("MenuHelp");
  menu_help_about_ = add(help, "MenuHelpAbout", "&About", [this] { MenuHelpAboutClick(); });
}

// ---- accessors

QListWidget* TFormMain::ListBox(TViewList list) const {
  switch (list) {
    case TViewList::vlPasses:
      return list_passes_;
    case TViewList::vlFilesFound:
      return list_files_found_;
    case TViewList::vlProcessingLog:
      return list_processing_log_;
    case TViewList::vlFilesSkipped:
      return list_files_skipped_;
  }
  return list_passes_;
}

QLabel* TFormMain::Label(TViewLabel label) const {
  switch (label) {
    case TViewLabel::laPassSource:
      return label_pass_source_;
    case TViewLabel::laFileSource:
      return label_file_source_;
    case TViewLabel::laFileDest:
      return label_file_dest_;
  }
  return label_pass_source_;
}

QPushButton* TFormMain::Button(TViewButton button) const {
  switch (button) {
    case TViewButton::vbGo:
      return button_go_;
    case TViewButton::vbReload:
      return button_reload_;
    case TViewButton::vbExit:
      return button_exit_;
    case TViewButton::vbTimeout:
      return button_timeout_;
  }
  return button_go_;
}

QAction* TFormMain::MenuItem(TViewMenuItem item) const {
  switch (item) {
    case TViewMenuItem::vmGenerateOverlay:
      return menu_generate_overlay_;
    case TViewMenuItem::vmRenameOverlay:
      return menu_rename_overlay_;
    case TViewMenuItem::vmProcessBitmaps:
      return menu_process_bitmaps_;
    case TViewMenuItem::vmUseLocalTime:
      return menu_use_local_time_;
    case TViewMenuItem::vmOpenFolder:
      return menu_file_open_;
    case TViewMenuItem::vmLoadPassList:
      return menu_passlist_load_;
    case TViewMenuItem::vmAppendPassList:
      return menu_passlist_append_;
  }
  return menu_file_open_;
}

// ---- commands

void TFormMain::Guarded(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    QMessageBox::critical(this, application_title_, Q(error.what()));
  }
}

void TFormMain::RunCommand(const std::function<void()>& command) {
  // The core itself refuses a second run and makes the commands that would start one
  // unavailable while it runs; what is left here is the close asked for meanwhile.
  Guarded(command);
  if (close_pending_ && !core_->Running()) {
    close_pending_ = false;
    close();
  }
}

void TFormMain::ButtonGoClick() {
  RunCommand([this] { core_->ButtonGoClick(); });
}

void TFormMain::MenuFileOpenClick() {
  RunCommand([this] { core_->MenuFileOpenClick(); });
}

void TFormMain::MenuPasslistLoadClick() {
  Guarded([this] { core_->MenuPasslistLoadClick(); });
}

void TFormMain::MenuPasslistAppendClick() {
  Guarded([this] { core_->MenuPasslistAppendClick(); });
}

void TFormMain::MenuOptionsParametersClick() {
  // Both ways through comma text, as the stored setting goes.
  form_parameters_->SetEntriesCommaText(core::WriteCommaText(core_->DecoderParams()));
  if (form_parameters_->exec() == QDialog::Accepted) {
    core_->DecoderParams() = core::ReadCommaText(form_parameters_->EntriesCommaText());
  }
}

void TFormMain::MenuHelpAboutClick() { about_box_->exec(); }

// ---- window events

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_once_) return;
  shown_once_ = true;
  // After the window is on screen, so that a message of the first showing stands over it.
  QMetaObject::invokeMethod(
      this, [this] { Guarded([this] { core_->FormShow(); }); }, Qt::QueuedConnection);
}

void TFormMain::closeEvent(QCloseEvent* event) {
  if (core_->Running()) {
    close_pending_ = true;
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

bool TFormMain::RouteKeyPress(QKeyEvent* event) {
  const QString text = event->text();
  char key = 0;
  if (event->key() == Qt::Key_Escape) {
    key = 27;
  } else if (text.size() == 1 && text[0].unicode() < 0x80) {
    key = char(text[0].unicode());
  }
  if (key == 0) return false;
  Guarded([this, key] { core_->FormKeyPress(key); });
  return key == 27;
}

// Keys a child does not take, Esc on the buttons among them (a button only keeps Esc while it
// is held down), arrive here.
void TFormMain::keyPressEvent(QKeyEvent* event) {
  if (!RouteKeyPress(event)) QMainWindow::keyPressEvent(event);
}

// ---- TMainView

void TFormMain::ListAdd(TViewList list, std::string_view line) {
  QListWidget* box = ListBox(list);
  if (list != TViewList::vlFilesSkipped) {
    box->addItem(Q(line));
    return;
  }
  // Kept in alphabetical order by the same comparison as the program's sorted lists, so that
  // skip reasons group together; equal lines go after those already there.
  int low = 0;
  int high = box->count();
  while (low < high) {
    const int middle = (low + high) / 2;
    const std::string held = box->item(middle)->text().toStdString();
    if (core::CompareText(line, held) < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  box->insertItem(low, Q(line));
}

void TFormMain::ListClear(TViewList list) { ListBox(list)->clear(); }

void TFormMain::RecordingDone(const batch::TRecordingReport& report) {
  if (report.Number == 1) pictures_->RunStarted();
  pictures_->AddRecording(report);
}

void TFormMain::ListShowLast(TViewList list) {
  QListWidget* box = ListBox(list);
  if (box->count() > 0) box->setCurrentRow(box->count() - 1);
  box->scrollToBottom();
  box->repaint();
}

void TFormMain::ListRepaint(TViewList list) { ListBox(list)->repaint(); }

void TFormMain::SetWindowCaption(std::string_view caption) { setWindowTitle(Q(caption)); }

void TFormMain::SetApplicationTitle(std::string_view title) {
  application_title_ = Q(title);
  setWindowIconText(application_title_);
  status_title_->setText(application_title_);
}

void TFormMain::SetLabel(TViewLabel label, std::string_view text) { Label(label)->setText(Q(text)); }

void TFormMain::SetButtonHint(TViewButton button, std::string_view hint) {
  Button(button)->setToolTip(Q(hint));
}

void TFormMain::SetButtonCaption(TViewButton button, std::string_view caption) {
  Button(button)->setText(Q(caption));
}

void TFormMain::SetButtonEnabled(TViewButton button, bool enabled) { Button(button)->setEnabled(enabled); }

void TFormMain::SetButtonVisible(TViewButton button, bool visible) { Button(button)->setVisible(visible); }

void TFormMain::FocusButton(TViewButton button) { Button(button)->setFocus(); }

void TFormMain::SetMenuChecked(TViewMenuItem item, bool checked) { MenuItem(item)->setChecked(checked); }

void TFormMain::SetMenuEnabled(TViewMenuItem item, bool enabled) { MenuItem(item)->setEnabled(enabled); }

void TFormMain::SetMenuCaption(TViewMenuItem item, std::string_view caption) {
  MenuItem(item)->setText(Q(caption));
}

void TFormMain::ShowPage(TViewPage page) { page_control_->setCurrentIndex(int(page)); }

void TFormMain::ShowMessage(std::string_view text) {
  QString message = Q(text);
  message.replace('\r', '\n');
  QMessageBox box(QMessageBox::NoIcon, application_title_, message, QMessageBox::Ok, this);
  box.setObjectName("MessageBox");
  box.exec();
}

void TFormMain::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TFormMain::RequestTerminate() {
  terminate_requested_ = true;
  // Ends the event loop as soon as it runs; start-up still goes on to its end.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

std::optional<std::string> TFormMain::BrowseFolder(std::string_view caption, std::string_view preset) {
  QFileDialog dialog(this, Q(caption));
  dialog.setObjectName("FolderBrowser");
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  const QString start = Q(preset);
  dialog.setDirectory(!start.isEmpty() && QDir(start).exists() ? start : QDir::homePath());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QDir::cleanPath(dialog.selectedFiles().constFirst()).toStdString();
}

std::optional<std::string> TFormMain::ChoosePassListFile(std::string_view initial_folder) {
  QFileDialog dialog(this, "Choose pass list file");
  dialog.setObjectName("PassListDialog");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter("Text files (*.txt)");
  if (!initial_folder.empty()) dialog.setDirectory(Q(initial_folder));
  dialog.selectFile(Q(batch::kPassListFileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst().toStdString();
}

}  // namespace pellmark::app
