#include "app/GuiMain.hpp"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

#include "app/LumoAboutBox.hpp"
#include "app/MainForm.hpp"
#include "batch/MainCore.hpp"
#include "core/ExitStatus.hpp"
#include "platform/Clock.hpp"
#include "platform/ExePath.hpp"
#include "platform/Sleep.hpp"
#include "platform/TimeZone.hpp"
#include "settings/RegistryStore.hpp"

namespace pellmark::app {

QIcon ProgramIcon() {
  // The installed theme icon when there is one, so a desktop's own rendering of it is used.
  return QIcon::fromTheme("pellmark", QIcon(":/pellmark/pellmark.png"));
}

namespace {

// Without a display Qt would abort; a shell without one gets a message instead.
bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int RunGui(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "pellmark: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset);\n"
                 "'pellmark --help' lists the commands that need none\n");
    // Without a display the bare command is a usage mistake: a command that needs none is meant.
    return exitstatus::kUsage;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName("pellmark");
  QApplication::setWindowIcon(ProgramIcon());
  // Lets a Wayland compositor find the desktop entry, and with it the icon and the name.
  QGuiApplication::setDesktopFileName("pellmark");

  settings::RegistryStore store(settings::RegistryStore::DefaultPath());
  const platform::TSystemClock clock;
  platform::TSleeper sleeper;
  batch::TMainCoreServices services{store,
                                    clock,
                                    sleeper,
                                    [] { return platform::GetTimeZoneInformation(); },
                                    platform::ExeBaseName(),
                                    ProgramVersionInfo().ProductVersionText()};
  TFormMain window(std::move(services));
  // A missing companion: its message has been shown and the window goes without showing;
  // its destruction writes the settings.
  if (window.TerminateRequested()) return exitstatus::kError;
  window.show();
  return QApplication::exec();
}

}  // namespace pellmark::app
