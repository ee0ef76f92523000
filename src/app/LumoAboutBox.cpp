#include "app/LumoAboutBox.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "pellmark/Version.hpp"
#include "platform/ExePath.hpp"

namespace pellmark::app {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string ExeFileName() {
  const std::string name = platform::ExePath().filename().string();
  return name.empty() ? platform::ExeBaseName() : name;
}

}  // namespace

std::string TVersionInfo::ProductVersionText() const {
  return std::to_string(ProductVersion[0]) + "." + std::to_string(ProductVersion[1]) + "." +
         std::to_string(ProductVersion[2]) + "." + std::to_string(ProductVersion[3]);
}

TVersionInfo ProgramVersionInfo() {
  return TVersionInfo{
      kProductName,
      kComments,
      kWebSite,
      kCopyright,
      {uint16_t(kVersionMajor), uint16_t(kVersionMinor), uint16_t(kVersionPatch), uint16_t(kVersionTweak)}};
}

std::optional<QUrl> WebSiteUrl(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return QUrl(text.contains("http://") ? text : "http://" + text);
}

TAboutBoxLumo::TAboutBoxLumo(QWidget* parent, TVersionInfo info)
    : TAboutBox(parent), info_(std::move(info)), exe_file_name_(ExeFileName()) {
  web_site_ = new QLabel;
  web_site_->setObjectName("WebSite");
  web_site_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont underlined = web_site_->font();
  underlined.setUnderline(true);
  web_site_->setFont(underlined);
  QPalette navy = web_site_->palette();
  navy.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
  web_site_->setPalette(navy);
  web_site_->setCursor(Qt::PointingHandCursor);
  web_site_->installEventFilter(this);
  PanelLayout()->insertWidget(PanelLayout()->count() - 1, web_site_);

  Comments()->setText(kAboutNotice);
  ProductName()->setText(Q(info_.ProductName));
  Copyright()->setText(Q(info_.Copyright));
  open_url_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void TAboutBoxLumo::showEvent(QShowEvent* event) {
  FormShow();
  TAboutBox::showEvent(event);
}

void TAboutBoxLumo::FormShow() {
  setWindowTitle(Q("About Arvel's " + info_.ProductName));
  const QIcon icon = QApplication::windowIcon();
  ProgramIcon()->setPixmap(icon.pixmap(ProgramIcon()->size()));
  ProductName()->setText(Q(info_.ProductName));
  Copyright()->setText(Q(info_.Copyright));
  Version()->setText(Q(exe_file_name_ + ", V" + info_.ProductVersionText() + ", " + info_.Comments));
  web_site_->setText(Q(info_.WebSite));
}

void TAboutBoxLumo::WebSiteClick() {
  if (const std::optional<QUrl> url = WebSiteUrl(web_site_->text())) open_url_(*url);
}

bool TAboutBoxLumo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == web_site_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    WebSiteClick();
    return true;
  }
  return TAboutBox::eventFilter(watched, event);
}

}  // namespace pellmark::app
