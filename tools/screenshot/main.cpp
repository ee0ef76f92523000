// pellmark-screenshot: a developer tool, not installed. Opens the main window on the settings
// store the environment names (QUENMOOR_REGISTRY; scripts/screenshot prepares a demo one),
// starts a run as "Scan folder" does, and writes PNG pictures of what a user sees: the window
// while the decoder runs, each tab after the run (the Pictures tab with the run's first
// picture), the Options menu, the parameters dialog and the about box. Given a folder of
// pictures as well, the Pictures tab showing its first picture's thermal product. Message boxes
// that appear on the way are pictured too, then closed.
// Usage: pellmark-screenshot OUTPUT-FOLDER [PICTURES-FOLDER]
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/AboutForm.hpp"
#include "app/GuiMain.hpp"
#include "app/LumoAboutBox.hpp"
#include "app/MainForm.hpp"
#include "app/Parameters.hpp"
#include "app/PicturesTab.hpp"
#include "core/CommaText.hpp"
#include "core/CommandLine.hpp"
#include "pellmark/Version.hpp"
#include "platform/Clock.hpp"
#include "platform/Sleep.hpp"
#include "platform/TimeZone.hpp"
#include "settings/RegistryStore.hpp"

namespace {

using pellmark::batch::TViewButton;

void Settle(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool Save(QWidget* widget, const QString& path) {
  const bool saved = widget->grab().save(path);
  std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> folders;
  pellmark::core::TCommandLine line("pellmark-screenshot");
  line.Plain(folders);
  if (const std::optional<int> status = line.Answer(
          argc, argv, std::cout, std::cerr,
          [&](std::ostream& out) {
            out << "Usage: pellmark-screenshot OUTPUT-FOLDER [PICTURES-FOLDER]\n"
                   "Pictures of the main window, its dialogs and menus as PNG files in OUTPUT-FOLDER;\n"
                   "with PICTURES-FOLDER, also the Pictures tab showing that folder's first picture.\n"
                   "  --help, --version\n";
          },
          std::string("pellmark-screenshot ") + pellmark::kVersion,
          [&] {
            if (folders.empty() || folders.size() > 2)
              throw pellmark::core::TUsageError("give an output folder and at most one folder of pictures");
          }))
    return *status;
  QApplication application(argc, argv);
  QApplication::setApplicationName("pellmark");
  QApplication::setWindowIcon(pellmark::app::ProgramIcon());
  const QDir out(QString::fromLocal8Bit(folders[0].c_str()));
  if (!QDir().mkpath(out.path())) {
    std::fprintf(stderr, "pellmark-screenshot: cannot create %s\n", folders[0].c_str());
    return 1;
  }
  bool ok = true;

  // Message boxes are pictured and closed, wherever they come up.
  int messages = 0;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ok &= Save(box, out.filePath(QString("message-%1.png").arg(++messages)));
      box->button(QMessageBox::Ok)->click();
    }
  });
  answer.start();

  pellmark::settings::RegistryStore store(pellmark::settings::RegistryStore::DefaultPath());
  const pellmark::platform::TSystemClock clock;
  pellmark::platform::TSleeper sleeper;
  // The program's own settings key, not this tool's.
  pellmark::batch::TMainCoreServices services{
      store,      clock,
      sleeper,    [] { return pellmark::platform::GetTimeZoneInformation(); },
      "pellmark", pellmark::app::ProgramVersionInfo().ProductVersionText()};
  pellmark::app::TFormMain window(std::move(services));
  if (window.TerminateRequested()) return 1;
  window.resize(900, 620);
  window.show();
  Settle(500);

  // Once, while the decoder of the first recording is counted down.
  bool running_taken = false;
  QTimer during;
  during.setInterval(50);
  QObject::connect(&during, &QTimer::timeout, [&] {
    QPushButton* timeout = window.Button(TViewButton::vbTimeout);
    if (running_taken || timeout->isHidden() || !timeout->text().endsWith("seconds and counting")) return;
    running_taken = true;
    ok &= Save(&window, out.filePath("main-running.png"));
  });
  during.start();
  window.Button(TViewButton::vbGo)->click();
  during.stop();
  Settle(200);

  const char* tabs[] = {"main-passes.png", "main-files-found.png", "main-processing-log.png",
                        "main-files-skipped.png"};
  for (int i = 0; i < 4; ++i) {
    window.PageControl()->setCurrentIndex(i);
    Settle(100);
    ok &= Save(&window, out.filePath(tabs[i]));
  }

  // The Pictures tab with the run's first picture chosen, its map drawn over it when there is
  // one, read as the window reads it (on a worker thread) and pictured once it has come.
  pellmark::app::TPicturesTab* pictures = window.PicturesTab();
  window.PageControl()->setCurrentIndex(4);
  Settle(100);
  if (pictures->List()->count() > 0) {
    pictures->List()->setCurrentRow(0);
    if (pictures->MapSwitch()->isEnabled()) pictures->MapSwitch()->setChecked(true);
    Settle(100);
    QElapsedTimer waited;
    waited.start();
    while (pictures->Loading() && waited.elapsed() < 20000) Settle(50);
  } else {
    std::fprintf(stderr, "pellmark-screenshot: the run left no pictures to show\n");
    ok = false;
  }
  Settle(100);
  ok &= Save(&window, out.filePath("main-pictures.png"));
  if (folders.size() == 2) {
    pictures->ShowFolder(QString::fromLocal8Bit(folders[1].c_str()));
    QElapsedTimer listed;
    listed.start();
    while (pictures->Listing() && listed.elapsed() < 20000) Settle(50);
    pictures->List()->setCurrentRow(0);
    if (QToolButton* thermal = pictures->ProductSwitch("thermal")) thermal->setChecked(true);
    Settle(100);
    QElapsedTimer waited;
    waited.start();
    while (pictures->Loading() && waited.elapsed() < 20000) Settle(50);
    Settle(100);
    ok &= Save(&window, out.filePath("main-pictures-folder.png"));
  }
  window.PageControl()->setCurrentIndex(2);

  if (auto* options = window.findChild<QMenu*>("MenuOptions")) {
    QAction* title = options->menuAction();
    options->popup(window.menuBar()->mapToGlobal(window.menuBar()->actionGeometry(title).bottomLeft()));
    Settle(200);
    ok &= Save(options, out.filePath("menu-options.png"));
    options->hide();
  }

  pellmark::app::TFormParameters* parameters = window.FormParameters();
  parameters->SetEntriesCommaText(pellmark::core::WriteCommaText(window.Core().DecoderParams()));
  parameters->show();
  Settle(200);
  ok &= Save(parameters, out.filePath("parameters.png"));
  parameters->reject();

  pellmark::app::TAboutPellmark* about = window.AboutBox();
  about->SetExeFileName("pellmark");
  about->show();
  Settle(200);
  ok &= Save(about, out.filePath("about.png"));
  about->accept();

  window.close();
  return ok ? 0 : 1;
}
