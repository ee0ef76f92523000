#include "app/AboutForm.hpp"

namespace pellmark::app {

TAboutPellmark::TAboutPellmark(QWidget* parent, TVersionInfo info) : TAboutBoxLumo(parent, std::move(info)) {
  setObjectName("AboutPellmark");
}

}  // namespace pellmark::app
