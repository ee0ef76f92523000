#include "app/About.hpp"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace pellmark::app {

namespace {

QLabel* NamedLabel(const char* name) {
  auto* label = new QLabel;
  label->setObjectName(name);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle("About");
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

  program_icon_ = NamedLabel("ProgramIcon");
  program_icon_->setFixedSize(64, 64);
  program_icon_->setAlignment(Qt::AlignCenter);
  product_name_ = NamedLabel("ProductName");
  QFont bold = product_name_->font();
  bold.setBold(true);
  product_name_->setFont(bold);
  version_ = NamedLabel("Version");
  copyright_ = NamedLabel("Copyright");
  comments_ = NamedLabel("Comments");
  comments_->setWordWrap(true);

  panel_ = new QFrame;
  panel_->setObjectName("Panel1");
  panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel_layout_ = new QVBoxLayout;
  panel_layout_->addWidget(product_name_);
  panel_layout_->addWidget(version_);
  panel_layout_->addWidget(copyright_);
  panel_layout_->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(program_icon_, 0, Qt::AlignTop);
  top->addLayout(panel_layout_, 1);
  auto* panel_box = new QVBoxLayout(panel_);
  panel_box->addLayout(top);
  panel_box->addWidget(comments_);

  ok_button_ = new QPushButton("OK");
  ok_button_->setObjectName("OKButton");
  ok_button_->setDefault(true);
  connect(ok_button_, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel_);
  layout->addWidget(ok_button_, 0, Qt::AlignHCenter);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the screen rather than on the main window.
  if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    adjustSize();
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

}  // namespace pellmark::app
