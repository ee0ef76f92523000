#pragma once
// The program's own about box: the version-reading box as it is.
#include "app/LumoAboutBox.hpp"

namespace pellmark::app {

class TAboutPellmark : public TAboutBoxLumo {
 public:
  explicit TAboutPellmark(QWidget* parent = nullptr, TVersionInfo info = ProgramVersionInfo());
};

}  // namespace pellmark::app
