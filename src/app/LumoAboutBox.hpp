#pragma once
// The about box that fills itself from the program's version information: product name,
// copyright, a version line (executable, version, build date) and the maker's web address,
// which opens in the default browser when clicked. The Comments label holds a fixed notice.
#include <QUrl>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/About.hpp"

namespace pellmark::app {

// The strings a version resource would carry, as the build wrote them.
struct TVersionInfo {
  std::string ProductName;
  std::string Comments;  // the build date
  std::string WebSite;   // may be empty
  std::string Copyright;
  std::array<uint16_t, 4> ProductVersion{};
  // Four decimal numbers joined by dots, e.g. "1.3.0.44".
  std::string ProductVersionText() const;
};

// This build's version information (from the generated version header).
TVersionInfo ProgramVersionInfo();

// What a click on the web address opens: "http://" put in front unless the text already
// contains it anywhere; nothing for an empty text.
std::optional<QUrl> WebSiteUrl(const QString& text);

inline constexpr char kAboutNotice[] = "Provided as is, without warranty of any kind.";

class TAboutBoxLumo : public TAboutBox {
 public:
  using TUrlOpener = std::function<bool(const QUrl&)>;

  explicit TAboutBoxLumo(QWidget* parent = nullptr, TVersionInfo info = ProgramVersionInfo());

  QLabel* WebSite() const { return web_site_; }
  const TVersionInfo& VI() const { return info_; }
  // QDesktopServices::openUrl unless replaced (tests record the address instead).
  void SetUrlOpener(TUrlOpener opener) { open_url_ = std::move(opener); }
  // The executable's file name in the version line; normally the running program's.
  void SetExeFileName(std::string name) { exe_file_name_ = std::move(name); }

  void WebSiteClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();

  TVersionInfo info_;
  std::string exe_file_name_;
  QLabel* web_site_ = nullptr;
  TUrlOpener open_url_;
};

}  // namespace pellmark::app
