/*
 * Shows a list of strings as an editable table and copies the table back into the list when the
 * dialog is accepted. The list entries_ has to be filled before the dialog is shown, because the
 * show event loads it into the grid; the hide event is where edits return to it. Between those two
 * events typed text lives only in the grid's items. Titles, row heights and column widths are set
 * again at each show, so they follow the font in use then.
 */
#include "app/Parameters.hpp"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analysis/SatelliteClasses.hpp"
#include "core/CommaText.hpp"

namespace pellmark::app {

namespace {

constexpr int kReferenceFontHeight = 13;

// Titles look and behave like the fixed cells of a grid: no editing, no selection.
void MakeFixed(QTableWidgetItem* item, const QPalette& palette) {
  // Setting this one flag drops the editable and selectable flags that a new item has by default.
  item->setFlags(Qt::ItemIsEnabled);
  item->setBackground(palette.button());
  item->setForeground(palette.buttonText());
}

}  // namespace

TFormParameters::TFormParameters(QWidget* parent) : QDialog(parent) {
  setObjectName("FormParameters");
  setWindowTitle("Parameters");

  // The widgets are made without a parent; the dialog's layout adopts them below, so they are
  // deleted with the dialog.
  label_ = new QLabel("Enter the parameters required for Dunmerrow for each satellite class and direction.");
  label_->setObjectName("Label1");
  label_->setWordWrap(true);

  grid_ = new QTableWidget(kRowCount, kColumnCount);
  grid_->setObjectName("StringGridParams");
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->setShowGrid(true);
  grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets FormShow set rows lower than the style's own minimum height.
  grid_->verticalHeader()->setMinimumSectionSize(1);
  grid_->setWordWrap(false);
  for (int row = 0; row < kRowCount; ++row) {
    for (int col = 0; col < kColumnCount; ++col) {
      auto* item = new QTableWidgetItem;
      if (row == 0 || col == 0) MakeFixed(item, palette());
      grid_->setItem(row, col, item);
    }
  }
  grid_->setCurrentCell(1, 1);

  button_ok_ = new QPushButton("&OK");
  button_ok_->setObjectName("ButtonOK");
  // Without autoDefault, OK does not become the default button when it gets the focus, so Enter
  // outside a cell goes to Cancel even then.
  button_ok_->setAutoDefault(false);
  button_cancel_ = new QPushButton("&Cancel");
  button_cancel_->setObjectName("ButtonCancel");
  button_cancel_->setDefault(true);
  connect(button_ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(button_cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(button_ok_);
  buttons->addWidget(button_cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(grid_);
  layout->addLayout(buttons);
  // The dialog takes its size from the layout, so it follows the fixed size that FormShow gives
  // the grid.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::string TFormParameters::EntriesCommaText() const { return core::WriteCommaText(entries_); }

void TFormParameters::SetEntriesCommaText(std::string_view text) { entries_ = core::ReadCommaText(text); }

// Takes the column first, while the table takes the row first. The item is not checked for null:
// the constructor gives each of the 3 by 10 cells one, so indexes have to stay in that range.
QString TFormParameters::Cell(int col, int row) const { return grid_->item(row, col)->text(); }

void TFormParameters::SetCell(int col, int row, const QString& text) { grid_->item(row, col)->setText(text); }

void TFormParameters::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TFormParameters::hideEvent(QHideEvent* event) {
  FormHide();
  QDialog::hideEvent(event);
}

void TFormParameters::FormShow() {
  SetCell(0, 0, "Satellite");
  SetCell(1, 0, "When southbound");
  SetCell(2, 0, "When northbound");
  grid_->setRowCount(kRowCount);
  for (int k = 0; k < analysis::kSatelliteClassCount; ++k) {
    const std::string_view name = analysis::SatelliteClassNames[k];
    SetCell(0, 1 + k, QString::fromUtf8(name.data(), qsizetype(name.size())));
  }
  // Entries beyond the grid (a hand-edited list longer than the table) have no cell.
  const int shown = int(std::min<size_t>(entries_.size(), size_t(analysis::kSatelliteClassCount) * 2));
  for (int i = 0; i < shown; ++i) {
    // Entries alternate between the two directions: entry 5 is odd, so it goes to column 2, row 1
    // + 5 / 2 = 3. FormHide has to use the same mapping.
    SetCell(i % 2 == 0 ? 1 : 2, 1 + i / 2, QString::fromStdString(entries_[size_t(i)]));
  }

  const QFontMetrics metrics = grid_->fontMetrics();
  const int row_height = metrics.size(0, "Cy").height() + 4;
  grid_->verticalHeader()->setDefaultSectionSize(row_height);
  for (int row = 0; row < kRowCount; ++row) grid_->setRowHeight(row, row_height);
  // The widths were chosen for a smaller font than most desktops use; each grows in
  // proportion to the font, and further if its texts would otherwise be cut (up to twice
  // that), so the default entries read in full.
  const double scale = std::max(1.0, double(metrics.height()) / kReferenceFontHeight);
  const int padding = 2 * metrics.averageCharWidth();
  int width = 0;
  for (int col = 0; col < kColumnCount; ++col) {
    // With a font 16 pixels high the scale is 16 / 13, so the 137 pixel column becomes 169 wide
    // and may grow to 338 for long texts.
    const int scaled = int(std::lround(kColumnWidths[size_t(col)] * scale));
    int needed = 0;
    for (int row = 0; row < kRowCount; ++row) {
      needed = std::max(needed, metrics.horizontalAdvance(Cell(col, row)) + padding);
    }
    const int column_width = std::clamp(needed, scaled, 2 * scaled);
    grid_->setColumnWidth(col, column_width);
    width += column_width;
  }
  const int frame = 2 * grid_->frameWidth();
  grid_->setFixedSize(width + frame, row_height * kRowCount + frame);
}

void TFormParameters::FormHide() {
  // QDialog stores the result before it hides, so the hide event can already tell OK from Cancel.
  // After Cancel entries_ keeps its old values.
  if (result() != QDialog::Accepted) return;
  CommitOpenEditor();
  const int stored = int(std::min<size_t>(entries_.size(), size_t(analysis::kSatelliteClassCount) * 2));
  for (int i = 0; i < stored; ++i) {
    entries_[size_t(i)] = Cell(i % 2 == 0 ? 1 : 2, 1 + i / 2).toStdString();
  }
}

bool TFormParameters::EditorHasFocus() const {
  // Cell editors are children of the viewport, not of the grid itself, so a grid that merely has
  // the focus does not count as being edited.
  const QWidget* focus = focusWidget();
  return focus != nullptr && grid_->viewport()->isAncestorOf(focus);
}

// A cell still being typed into when OK is pressed by its shortcut keeps its text.
void TFormParameters::CommitOpenEditor() {
  // The signal makes the view copy the editor's text into the item at once, so FormHide has to
  // call this before it reads the cells.
  if (QWidget* editor = grid_->indexWidget(grid_->currentIndex())) {
    emit grid_->itemDelegate()->commitData(editor);
  }
}

void TFormParameters::keyPressEvent(QKeyEvent* event) {
  // Enter in a cell being edited ends the edit; elsewhere it presses the default button.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && EditorHasFocus()) {
    // The default button is Cancel, so passing the key on would close the dialog and drop the
    // edits.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace pellmark::app
