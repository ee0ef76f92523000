#include "app/PicturesTab.hpp"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <string>

#include "decoder/Decoder.hpp"

namespace pellmark::app {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QToolButton* NewSwitch(const char* name, const QString& caption) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setText(caption);
  button->setCheckable(true);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

// The pictures of a decode's output, or the output alone when its name is of no kind the
// decoder writes (a third-party decoder's).
decoder::TDecodePictures PicturesOf(const QString& picture) {
  try {
    return decoder::DecodePictures(picture.toStdString());
  } catch (const std::exception&) {
    decoder::TDecodePictures pictures;
    pictures.Image = picture.toStdString();
    return pictures;
  }
}

bool IsFile(const std::string& path) { return !path.empty() && QFileInfo(Q(path)).isFile(); }

}  // namespace

TPicturesTab::TPicturesTab(QWidget* parent) : QWidget(parent) {
  setObjectName("TabSheetPictures");

  source_ = new QLabel("Pictures of the last run");
  source_->setObjectName("LabelPicturesSource");
  source_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long folder name must not widen the list at the view's cost: it is cut, and whole in
  // the tip.
  source_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  folder_button_ = new QPushButton("Open pictures folder...");
  folder_button_->setObjectName("ButtonPicturesFolder");
  connect(folder_button_, &QPushButton::clicked, this, [this] { ChooseFolder(); });

  list_ = new QListWidget;
  list_->setObjectName("ListBoxPictures");
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { EntryChosen(row); });

  turn_ = NewSwitch("SwitchTurn", QString::fromUtf8("Turn 180\u00b0"));
  turn_->setToolTip("Show the picture turned by 180 degrees");
  map_ = NewSwitch("SwitchMap", "Map");
  map_->setToolTip("Draw the map over the picture");
  connect(turn_, &QToolButton::toggled, this, [this] { Request(); });
  connect(map_, &QToolButton::toggled, this, [this] { Request(); });

  zoom_ = new QComboBox;
  zoom_->setObjectName("ComboZoom");
  zoom_->addItem("Fit", 0.0);
  for (int percent : {25, 50, 100, 200, 400}) zoom_->addItem(QString("%1%").arg(percent), percent / 100.0);
  connect(zoom_, &QComboBox::currentIndexChanged, this, [this] { Request(); });

  auto* switches = new QHBoxLayout;
  switches->addWidget(turn_);
  switches->addWidget(map_);
  product_row_ = new QHBoxLayout;
  switches->addLayout(product_row_);
  switches->addStretch();
  switches->addWidget(new QLabel("Zoom:"));
  switches->addWidget(zoom_);

  view_ = new QLabel;
  view_->setObjectName("PictureView");
  view_->setAlignment(Qt::AlignCenter);
  scroll_ = new QScrollArea;
  scroll_->setObjectName("PictureScroll");
  scroll_->setWidget(view_);
  scroll_->setWidgetResizable(true);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->viewport()->installEventFilter(this);

  status_ = new QLabel;
  status_->setObjectName("LabelPictureStatus");
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Two lines whatever it says: a status that grew and shrank would resize the view under a
  // fitted picture, which would then be read again and again.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  status_->setFixedHeight(2 * status_->fontMetrics().lineSpacing() + 2);
  status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  notes_ = new QPlainTextEdit;
  notes_->setObjectName("PictureNotes");
  notes_->setReadOnly(true);
  notes_->setLineWrapMode(QPlainTextEdit::NoWrap);

  auto* left = new QWidget;
  auto* left_layout = new QVBoxLayout(left);
  left_layout->setContentsMargins(0, 0, 0, 0);
  left_layout->addWidget(source_);
  left_layout->addWidget(list_, 1);
  left_layout->addWidget(folder_button_);

  auto* shown = new QWidget;
  auto* shown_layout = new QVBoxLayout(shown);
  shown_layout->setContentsMargins(0, 0, 0, 0);
  shown_layout->addLayout(switches);
  shown_layout->addWidget(scroll_, 1);
  shown_layout->addWidget(status_);

  auto* right = new QSplitter(Qt::Vertical);
  right->addWidget(shown);
  right->addWidget(notes_);
  right->setStretchFactor(0, 4);
  right->setStretchFactor(1, 1);

  auto* split = new QSplitter(Qt::Horizontal);
  split->setObjectName("PicturesSplit");
  split->addWidget(left);
  split->addWidget(right);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 4);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(split);
  EntryChosen(-1);
}

TPicturesTab::~TPicturesTab() = default;

bool TPicturesTab::eventFilter(QObject* watched, QEvent* event) {
  // Only a change of the room asks again: the scroll bars coming and going as pictures of
  // other sizes arrive must not start load after load.
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize &&
      zoom_->currentData().toDouble() <= 0 && list_->currentRow() >= 0 && FitRoom() != requested_fit_) {
    Request();
  }
  return QWidget::eventFilter(watched, event);
}

void TPicturesTab::RunStarted() {
  ClearEntries();
  source_->setText("Pictures of the last run");
  source_->setToolTip({});
}

void TPicturesTab::AddRecording(const batch::TRecordingReport& report) {
  if (report.Output.empty()) return;
  TEntry entry;
  entry.Picture = Q(PicturesOf(Q(report.Output)).Image);
  entry.Overlay = Q(report.Overlay);
  for (const std::string& line : report.Log) entry.Log.push_back(Q(line));
  AddEntry(std::move(entry));
}

namespace {

struct TFolderListing {
  bool Readable = false;
  std::vector<std::string> Pictures;
};

// An archive folder may hold tens of thousands of files: listed off the window's thread.
TFolderListing ListFolder(const QString& folder) {
  TFolderListing listing;
  const QDir dir(folder);
  if (!dir.exists() || !dir.isReadable()) return listing;
  listing.Readable = true;
  std::vector<std::string> paths;
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
    paths.push_back(dir.filePath(name).toStdString());
  listing.Pictures = decoder::DecodedPicturesAmong(paths);
  return listing;
}

}  // namespace

void TPicturesTab::ShowFolder(const QString& folder) {
  ClearEntries();
  source_->setText("Pictures in " + QDir::toNativeSeparators(QDir(folder).absolutePath()));
  source_->setToolTip(source_->text());
  SetStatus("Reading " + folder + " ...");
  auto* watcher = new QFutureWatcher<TFolderListing>(this);
  folder_watcher_ = watcher;
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, folder] {
    watcher->deleteLater();
    if (watcher != folder_watcher_) return;
    folder_watcher_ = nullptr;
    const TFolderListing listing = watcher->result();
    if (!listing.Readable) {
      SetStatus(folder + ": the folder cannot be read");
      return;
    }
    SetStatus(listing.Pictures.empty() ? folder + ": no pictures there" : QString());
    list_->setUpdatesEnabled(false);
    for (const std::string& picture : listing.Pictures) AddEntry(TEntry{Q(picture), {}, {}});
    list_->setUpdatesEnabled(true);
  });
  watcher->setFuture(QtConcurrent::run(ListFolder, folder));
}

void TPicturesTab::AddEntry(TEntry entry) {
  auto* item = new QListWidgetItem(QFileInfo(entry.Picture).fileName());
  item->setToolTip(entry.Picture);
  entries_.push_back(std::move(entry));
  list_->addItem(item);
}

void TPicturesTab::ClearEntries() {
  // A folder still being read would fill the list after this.
  DropFolderListing();
  // Cleared first, so the row change it makes finds no entry to show.
  entries_.clear();
  list_->clear();
  EntryChosen(-1);
}

void TPicturesTab::DropFolderListing() {
  if (folder_watcher_ == nullptr) return;
  folder_watcher_->disconnect(this);
  connect(folder_watcher_, &QFutureWatcherBase::finished, folder_watcher_, &QObject::deleteLater);
  if (folder_watcher_->isFinished()) folder_watcher_->deleteLater();
  folder_watcher_ = nullptr;
}

void TPicturesTab::ChooseFolder() {
  const QString folder = choose_folder_
                             ? choose_folder_()
                             : QFileDialog::getExistingDirectory(this, "Choose a folder of pictures");
  if (!folder.isEmpty()) ShowFolder(folder);
}

QToolButton* TPicturesTab::ProductSwitch(const QString& name) const {
  for (const TProductSwitch& product : products_) {
    if (product.Name == name) return product.Button;
  }
  return nullptr;
}

void TPicturesTab::EntryChosen(int row) {
  for (TProductSwitch& product : products_) delete product.Button;
  products_.clear();
  map_overlay_.clear();
  notes_->clear();
  SetStatus({});
  const bool chosen = row >= 0 && size_t(row) < entries_.size();
  turn_->setEnabled(chosen);
  zoom_->setEnabled(chosen);
  if (!chosen) {
    map_->setEnabled(false);
    Request();
    return;
  }
  const TEntry& entry = entries_[size_t(row)];
  const decoder::TDecodePictures pictures = PicturesOf(entry.Picture);

  QStringList files{entry.Picture};
  // The decoder's map is drawn for its own picture; the tracker's stands in where there is none.
  if (IsFile(pictures.MapOverlay)) {
    map_overlay_ = Q(pictures.MapOverlay);
  } else if (!entry.Overlay.isEmpty() && QFileInfo(entry.Overlay).isFile()) {
    map_overlay_ = entry.Overlay;
  }
  if (!map_overlay_.isEmpty()) files.push_back(map_overlay_);
  if (IsFile(pictures.Map)) files.push_back(Q(pictures.Map));
  map_->setEnabled(!map_overlay_.isEmpty());
  if (map_overlay_.isEmpty()) map_->setChecked(false);

  for (const decoder::TDecodePictures::TProductPicture& product : pictures.Products) {
    if (!IsFile(product.Path)) continue;
    const QString name = QString::fromUtf8(product.Name.data(), qsizetype(product.Name.size()));
    QToolButton* button = NewSwitch("SwitchProduct", name);
    button->setToolTip("Show the " + name + " picture in place of the picture");
    connect(button, &QToolButton::toggled, this,
            [this, button](bool checked) { ProductToggled(button, checked); });
    product_row_->addWidget(button);
    products_.push_back({name, Q(product.Path), button});
    files.push_back(Q(product.Path));
  }

  QString notes = "Files:\n";
  for (const QString& file : files) notes += "  " + file + "\n";
  if (!entry.Log.isEmpty()) notes += "\nThe run's messages:\n  " + entry.Log.join("\n  ") + "\n";
  notes_->setPlainText(notes);
  Request();
}

void TPicturesTab::ProductToggled(QToolButton* button, bool checked) {
  // One product at a time; none checked shows the picture itself.
  if (checked) {
    for (const TProductSwitch& product : products_) {
      if (product.Button != button && product.Button->isChecked()) {
        const QSignalBlocker quiet(product.Button);
        product.Button->setChecked(false);
      }
    }
  }
  Request();
}

void TPicturesTab::Request() {
  if (watcher_ != nullptr) {
    // Its result is for a choice no longer on screen.
    watcher_->disconnect(this);
    connect(watcher_, &QFutureWatcherBase::finished, watcher_, &QObject::deleteLater);
    if (watcher_->isFinished()) watcher_->deleteLater();
    watcher_ = nullptr;
  }
  const int row = list_->currentRow();
  if (row < 0 || size_t(row) >= entries_.size()) {
    ShowNothing();
    return;
  }

  TPictureRequest request;
  request.Picture = entries_[size_t(row)].Picture;
  for (const TProductSwitch& product : products_) {
    if (product.Button->isChecked()) request.Picture = product.Path;
  }
  if (map_->isChecked()) request.Overlay = map_overlay_;
  request.Turn = turn_->isChecked();
  request.Zoom = zoom_->currentData().toDouble();
  if (request.Zoom <= 0) {
    request.Zoom = 1.0;
    request.Fit = FitRoom();
  }
  requested_fit_ = request.Fit;
  SetStatus("Loading " + request.Picture + " ...");

  auto* watcher = new QFutureWatcher<TPictureResult>(this);
  watcher_ = watcher;
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { Loaded(watcher); });
  watcher->setFuture(QtConcurrent::run(loader_, request));
}

void TPicturesTab::Loaded(QFutureWatcher<TPictureResult>* watcher) {
  watcher->deleteLater();
  if (watcher != watcher_) return;
  watcher_ = nullptr;
  ShowResult(watcher->result());
}

void TPicturesTab::SetStatus(const QString& text) {
  // Cut to two lines on screen, whole in the tip.
  status_->setText(text);
  status_->setToolTip(text);
}

QSize TPicturesTab::FitRoom() const { return scroll_->viewport()->size() - QSize(4, 4); }

void TPicturesTab::ShowNothing() {
  shown_ = QImage();
  view_->clear();
}

void TPicturesTab::ShowResult(const TPictureResult& result) {
  if (result.Image.isNull()) {
    ShowNothing();
    SetStatus(result.Error);
    return;
  }
  shown_ = result.Image;
  view_->setPixmap(QPixmap::fromImage(shown_));
  QString status = QString("%1 x %2, shown at %3%")
                       .arg(result.Full.width())
                       .arg(result.Full.height())
                       .arg(qRound(result.Scale * 100));
  if (!result.Note.isEmpty()) status += "\n" + result.Note;
  SetStatus(status);
}

}  // namespace pellmark::app
