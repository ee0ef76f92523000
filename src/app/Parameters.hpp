#pragma once
// The decoder parameter dialog: one row per satellite class, one column per pass direction,
// over a list of entries in the decoder table's order (entry 2k southbound, 2k + 1
// northbound of class code k). The caller fills Entries() before showing the dialog and
// reads it back after OK; the dialog writes back exactly as many entries as it was given, so
// rows without an entry (Meteosat and WEFAX with the default table) can be typed into but
// are not stored. The grid is never cleared: a cell without an entry keeps what was typed
// into it for as long as the dialog lives.
#include <QDialog>
#include <array>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace pellmark::app {

class TFormParameters : public QDialog {
 public:
  // The grid's column widths for the reference font (13 pixels high); larger fonts widen
  // them in proportion, and a column whose texts would be cut grows to fit them.
  static constexpr std::array<int, 3> kColumnWidths = {64, 137, 152};
  static constexpr int kRowCount = 10;
  static constexpr int kColumnCount = 3;

  explicit TFormParameters(QWidget* parent = nullptr);

  std::vector<std::string>& Entries() { return entries_; }
  const std::vector<std::string>& Entries() const { return entries_; }
  // Both directions of the passage to and from the main window's list go through comma text.
  std::string EntriesCommaText() const;
  void SetEntriesCommaText(std::string_view text);

  // The grid's text at column col, row row (row 0 and column 0 are the titles).
  QString Cell(int col, int row) const;
  void SetCell(int col, int row, const QString& text);

  QTableWidget* StringGridParams() const { return grid_; }
  QPushButton* ButtonOK() const { return button_ok_; }
  QPushButton* ButtonCancel() const { return button_cancel_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormShow();
  void FormHide();
  bool EditorHasFocus() const;
  void CommitOpenEditor();

  std::vector<std::string> entries_;
  QLabel* label_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QPushButton* button_ok_ = nullptr;
  QPushButton* button_cancel_ = nullptr;
};

}  // namespace pellmark::app
