#pragma once
// The Pictures tab: the pictures of the last run, or of a folder the user chooses, one at a
// time in a large view. Switches over the view turn the picture by 180 degrees, draw its map
// over it and show one of its products instead of it (only the files that are there get a
// switch); a zoom box scales it. Under the view: the files of the picture and what the run
// logged for its recording.
//
// A picture is read and scaled on a worker thread; only the finished image reaches the window,
// and a result for a choice the user has since changed is dropped. A run goes on meanwhile (its
// waits process the window's events, where results arrive). A file that cannot be read is said
// in the status line, the view left empty.
#include <QFutureWatcher>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/PictureLoad.hpp"
#include "batch/ViewInterface.hpp"

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QHBoxLayout;

namespace pellmark::app {

class TPicturesTab : public QWidget {
 public:
  explicit TPicturesTab(QWidget* parent = nullptr);
  ~TPicturesTab() override;

  // A run begins: the list is emptied for its pictures.
  void RunStarted();
  // A recording of the run is done; one that left a picture joins the list.
  void AddRecording(const batch::TRecordingReport& report);
  // Lists the decoded pictures in the folder in place of the run's, once a worker has read
  // the folder (Listing() until then). A folder that cannot be read leaves the list empty and
  // says so in the status line.
  void ShowFolder(const QString& folder);
  bool Listing() const { return folder_watcher_ != nullptr; }

  // What "Open pictures folder..." asks with; empty answer: cancelled. Without one set, a
  // plain folder dialog.
  using TFolderChooser = std::function<QString()>;
  void SetFolderChooser(TFolderChooser chooser) { choose_folder_ = std::move(chooser); }

  // The work done off the window's thread; replaceable so a test can hold a load back.
  using TLoader = std::function<TPictureResult(const TPictureRequest&)>;
  void SetLoader(TLoader loader) { loader_ = std::move(loader); }

  QListWidget* List() const { return list_; }
  QLabel* View() const { return view_; }
  QLabel* Status() const { return status_; }
  QPlainTextEdit* Notes() const { return notes_; }
  QToolButton* TurnSwitch() const { return turn_; }
  QToolButton* MapSwitch() const { return map_; }
  // The product switches now shown, by product name ("thermal", ...).
  QToolButton* ProductSwitch(const QString& name) const;
  QComboBox* Zoom() const { return zoom_; }
  QPushButton* FolderButton() const { return folder_button_; }
  // What the view shows now: the last picture that came, kept while the next one is read;
  // empty with nothing chosen or when the chosen file could not be shown.
  const QImage& Shown() const { return shown_; }
  // A load has been asked for and its image has not arrived yet.
  bool Loading() const { return watcher_ != nullptr; }

 protected:
  // A fitted picture follows the room the view has, however the splitters give it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TEntry {
    QString Picture;
    QString Overlay;  // the tracker's, when the run made one
    QStringList Log;
  };
  struct TProductSwitch {
    QString Name;
    QString Path;
    QToolButton* Button = nullptr;
  };

  void AddEntry(TEntry entry);
  void ClearEntries();
  void DropFolderListing();
  void ChooseFolder();
  void EntryChosen(int row);
  void ProductToggled(QToolButton* button, bool checked);
  void Request();
  void Loaded(QFutureWatcher<TPictureResult>* watcher);
  void ShowResult(const TPictureResult& result);
  void ShowNothing();
  void SetStatus(const QString& text);
  // The size a fitted picture is scaled into: the view's room, a little margin left.
  QSize FitRoom() const;

  std::vector<TEntry> entries_;
  std::vector<TProductSwitch> products_;
  QString map_overlay_;  // the chosen picture's map, or empty
  QString source_label_;

  QListWidget* list_ = nullptr;
  QLabel* source_ = nullptr;
  QPushButton* folder_button_ = nullptr;
  QToolButton* turn_ = nullptr;
  QToolButton* map_ = nullptr;
  QHBoxLayout* product_row_ = nullptr;
  QComboBox* zoom_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* view_ = nullptr;
  QLabel* status_ = nullptr;
  QPlainTextEdit* notes_ = nullptr;

  TLoader loader_ = LoadPicture;
  TFolderChooser choose_folder_;
  QFutureWatcher<TPictureResult>* watcher_ = nullptr;
  QFutureWatcherBase* folder_watcher_ = nullptr;
  QImage shown_;
  QSize requested_fit_;
};

}  // namespace pellmark::app
