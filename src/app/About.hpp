#pragma once
// The plain about box: caption "About", centred on the screen, fixed size; a panel with the
// program icon and four labels, and an OK button that closes it. What goes into the labels
// is decided by the boxes derived from it.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pellmark::app {

class TAboutBox : public QDialog {
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QLabel* ProgramIcon() const { return program_icon_; }
  QLabel* ProductName() const { return product_name_; }
  QLabel* Version() const { return version_; }
  QLabel* Copyright() const { return copyright_; }
  QLabel* Comments() const { return comments_; }
  QPushButton* OKButton() const { return ok_button_; }

 protected:
  void showEvent(QShowEvent* event) override;
  // The panel's column of labels, for a derived box to add its own below them.
  QVBoxLayout* PanelLayout() const { return panel_layout_; }

 private:
  QFrame* panel_ = nullptr;
  QVBoxLayout* panel_layout_ = nullptr;
  QLabel* program_icon_ = nullptr;
  QLabel* product_name_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* copyright_ = nullptr;
  QLabel* comments_ = nullptr;
  QPushButton* ok_button_ = nullptr;
};

}  // namespace pellmark::app
