// The main window as a user meets it: its texts, the start-up messages, the option toggles
// and what they leave in the settings, the dialogs behind the folder and pass-list commands,
// the sorted skipped list and Esc.
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GuiTestSupport.hpp"
#include "batch/MainCore.hpp"
#include "platform/DecoderLock.hpp"

using pellmark::app::TFormMain;
using pellmark::app::test::TModalDriver;
using pellmark::app::test::TWindowHarness;
using pellmark::app::test::WaitFor;
using pellmark::app::test::WaitForQueuedCalls;
using pellmark::batch::TViewButton;
using pellmark::batch::TViewLabel;
using pellmark::batch::TViewList;
using pellmark::batch::TViewMenuItem;

namespace {

QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text());
  return texts;
}

// "&File: &Open folder...|E&xit" for each menu, separators left out.
QStringList MenuTexts(QMenuBar* bar) {
  QStringList menus;
  for (QAction* top : bar->actions()) {
    QStringList items;
    for (QAction* item : top->menu()->actions()) {
      if (!item->isSeparator()) items.push_back(item->text());
    }
    menus.push_back(top->text() + ": " + items.join('|'));
  }
  return menus;
}

}  // namespace

class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void CaptionsMenusAndStartState();
  void FirstShowingWithoutSourceFolderAsksForScan();
  void FirstShowingWithSourceFolderSetsTheHint();
  void MissingCompanionsAreShownAndTheSettingsStillWritten();
  void OptionTogglesAreWrittenAtClose();
  void SettingsTheStoreRefusesAreShownAtClose();
  void RenameOverlayFollowsGenerateOverlay();
  void FolderAndPassListDialogs();
  void SkippedListKeepsAlphabeticalOrder();
  void EscFromWindowAndButtonsRequestsAStop();
  void EscDuringARunEndsItAfterTheCurrentRecording();
};

void MainFormTest::CaptionsMenusAndStartState() {
  TModalDriver driver;
  TWindowHarness harness;
  harness.RegisterCompanions();
  harness.WritePassList("06151230 S 15 NOAA 14\r\n06161300 N 14 NOAA 15\r\n");
  harness.WriteSetting("SourcePath", std::string("/data/wav"));
  TFormMain& window = harness.Open();

  QCOMPARE(window.windowTitle(), QString("Tollaby's Pellmark - Dunmerrow Batch Controller  V1.3.0.44"));
  QCOMPARE(window.ApplicationTitle(), QString("Pellmark"));
  QTabWidget* pages = window.PageControl();
  QCOMPARE(pages->count(), 5);  // the four lists, then the pictures
  QCOMPARE(pages->tabText(0), QString(" Available passes "));
  QCOMPARE(pages->tabText(1), QString(" Files found "));
  QCOMPARE(pages->tabText(2), QString(" Processing log "));
  QCOMPARE(pages->tabText(3), QString(" Files skipped "));
  QCOMPARE(pages->currentIndex(), 0);  // loading the pass list shows its tab

  QCOMPARE(window.Button(TViewButton::vbGo)->text(), QString("Scan folder"));
  QCOMPARE(window.Button(TViewButton::vbReload)->text(), QString("Reload pass list"));
  QCOMPARE(window.Button(TViewButton::vbExit)->text(), QString("Exit"));
  QVERIFY(window.Button(TViewButton::vbTimeout)->isHidden());

  QCOMPARE(
      MenuTexts(window.menuBar()),
      QStringList({"&File: &Open folder...|E&xit", "&Pass list: &Load pass list...|&Append to pass list...",
                   "&Options: &Generate overlay|&Rename overlay files|Process &bitmaps|Use local time|"
                   "&Parameters...|&Destination folder...",
                   "&Help: &About"}));
  for (TViewMenuItem item : {TViewMenuItem::vmGenerateOverlay, TViewMenuItem::vmRenameOverlay,
                             TViewMenuItem::vmProcessBitmaps, TViewMenuItem::vmUseLocalTime}) {
    QVERIFY(window.MenuItem(item)->isCheckable());
    QVERIFY(!window.MenuItem(item)->isChecked());
  }

  const QString pass_list = QString::fromStdString(harness.Results() + "PassList.txt");
  QCOMPARE(window.Label(TViewLabel::laPassSource)->text(), "Pass list read from " + pass_list);
  QCOMPARE(window.Button(TViewButton::vbReload)->toolTip(), "Pass list read from " + pass_list);
  QCOMPARE(window.Label(TViewLabel::laFileSource)->text(), QString("Files from: /data/wav"));
  QCOMPARE(window.Label(TViewLabel::laFileDest)->text(), QString("Files to: /data/wav"));
  QCOMPARE(Texts(window.ListBox(TViewList::vlPasses)),
           QStringList({"06151230 S 15 NOAA 14", "06161300 N 14 NOAA 15"}));
  QVERIFY(driver.messages.isEmpty());
}

void MainFormTest::FirstShowingWithoutSourceFolderAsksForScan() {
  TModalDriver driver;
  TWindowHarness harness;
  harness.RegisterCompanions();
  TFormMain& window = harness.Open();
  QVERIFY(driver.messages.isEmpty());  // nothing before the window is shown
  window.show();
  QVERIFY(WaitFor([&] { return !driver.messages.isEmpty(); }));
  QCOMPARE(driver.messages, QStringList({"Click on Scan to process a folder of files."}));
  QCOMPARE(window.Button(TViewButton::vbGo)->toolTip(), QString("Process all wave files in folder"));

  // A second showing is not a first showing.
  window.hide();
  window.show();
  QVERIFY(WaitForQueuedCalls());
  QCOMPARE(driver.messages.size(), 1);
}

void MainFormTest::FirstShowingWithSourceFolderSetsTheHint() {
  for (const bool bitmaps : {false, true}) {
    TModalDriver driver;
    TWindowHarness harness;
    harness.RegisterCompanions();
    harness.WriteSetting("SourcePath", std::string("/data/wav"));
    harness.WriteSetting("ProcessBitmaps", bitmaps);
    TFormMain& window = harness.Open();
    window.show();
    QVERIFY(WaitFor([&] { return !window.Button(TViewButton::vbGo)->toolTip().isEmpty(); }));
    QCOMPARE(window.Button(TViewButton::vbGo)->toolTip(),
             QString(bitmaps ? "Process all wave/bitmap files in folder: /data/wav"
                             : "Process all wave files in folder: /data/wav"));
    QVERIFY(WaitForQueuedCalls());
    QVERIFY(driver.messages.isEmpty());
  }
}

void MainFormTest::MissingCompanionsAreShownAndTheSettingsStillWritten() {
  TModalDriver driver;
  TWindowHarness harness;
  TFormMain& window = harness.Open();
  QCOMPARE(
      driver.messages,
      QStringList(
          {"Quorvane requires Orbelin.  Please run Orbelin version 1.4 or later before running "
           "Quorvane.\n\nQuorvane will now close down.\n\nTo register Orbelin: orbelin --register --results "
           "DIR",
           "Quorvane requires Dunmerrow.  Please run Dunmerrow version 3.3 or later before running "
           "Quorvane.\n\nQuorvane will now close down.\n\nTo register Dunmerrow: dunmerrow --register"}));
  QVERIFY(window.TerminateRequested());
  harness.Close();
  QCOMPARE(harness.ReadDword("UseLocalTime"), std::optional<uint32_t>(0));
  QCOMPARE(harness.ReadString("SourcePath"), std::optional<std::string>(""));
  QVERIFY(harness.ReadString("ParamList").has_value());
}

void MainFormTest::OptionTogglesAreWrittenAtClose() {
  TModalDriver driver;
  TWindowHarness harness;
  harness.RegisterCompanions();
  harness.WriteSetting("ProcessBitmaps", true);
  TFormMain& window = harness.Open();
  QVERIFY(window.MenuItem(TViewMenuItem::vmProcessBitmaps)->isChecked());

  for (TViewMenuItem item : {TViewMenuItem::vmGenerateOverlay, TViewMenuItem::vmRenameOverlay,
                             TViewMenuItem::vmProcessBitmaps, TViewMenuItem::vmUseLocalTime}) {
    window.MenuItem(item)->trigger();
  }
  QVERIFY(window.MenuItem(TViewMenuItem::vmGenerateOverlay)->isChecked());
  QVERIFY(window.MenuItem(TViewMenuItem::vmRenameOverlay)->isChecked());
  QVERIFY(!window.MenuItem(TViewMenuItem::vmProcessBitmaps)->isChecked());
  QVERIFY(window.MenuItem(TViewMenuItem::vmUseLocalTime)->isChecked());
  QCOMPARE(window.Core().LocalOffsetMinutes(), 0);  // the offset waits for the next start

  harness.Close();
  QCOMPARE(harness.ReadDword("GenerateOverlay"), std::optional<uint32_t>(1));
  QCOMPARE(harness.ReadDword("RenameOverlay"), std::optional<uint32_t>(1));
  QCOMPARE(harness.ReadDword("ProcessBitmaps"), std::optional<uint32_t>(0));
  QCOMPARE(harness.ReadDword("UseLocalTime"), std::optional<uint32_t>(1));
}

void MainFormTest::SettingsTheStoreRefusesAreShownAtClose() {
  TModalDriver driver;
  TWindowHarness harness;
  harness.RegisterCompanions();
  const std::filesystem::path lock = harness.Root() / "config/registry.reg.lock";
  std::filesystem::remove(lock);
  std::filesystem::create_directory(lock);  // the store can be read but no longer written
  TFormMain& window = harness.Open();
  window.MenuItem(TViewMenuItem::vmGenerateOverlay)->trigger();
  QVERIFY(driver.messages.isEmpty());
  harness.Close();
  QCOMPARE(driver.messages.size(), 1);
  QVERIFY(driver.messages[0].startsWith(QString::fromStdString(
      "The settings could not be saved in " + (harness.Root() / "config/registry.reg").string() +
      " (Is a directory); these keep their earlier values: SourcePath, DestPath, ")));
  QCOMPARE(harness.ReadDword("GenerateOverlay"), std::optional<uint32_t>());
}

void MainFormTest::RenameOverlayFollowsGenerateOverlay() {
  TModalDriver driver;
  TWindowHarness harness;
  harness.RegisterCompanions();
  harness.WriteSetting("RenameOverlay", true);
  TFormMain& window = harness.Open();
  QAction* generate = window.MenuItem(TViewMenuItem::vmGenerateOverlay);
  QAction* rename = window.MenuItem(TViewMenuItem::vmRenameOverlay);
  // Off at start: unavailable, but it keeps the stored check mark.
  QVERIFY(!rename->isEnabled());
  QVERIFY(rename->isChecked());
  generate->trigger();
  QVERIFY(rename->isEnabled());
  generate->trigger();
  QVERIFY(!rename->isEnabled());
  QVERIFY(rename->isChecked());
}

void MainFormTest::FolderAndPassListDialogs() {
  TModalDriver driver;
  TWindowHarness harness;
  harness.RegisterCompanions();
  harness.WritePassList("06151230 S 15 NOAA 14\n");
  harness.WriteSetting("SourcePath", std::string("/data/wav"));
  const std::filesystem::path dest = harness.Root() / "images";
  std::filesystem::create_directories(dest);
  TFormMain& window = harness.Open();

  // Destination folder: preset to the current one, which does not exist here.
  driver.file_answers.push_back(QString::fromStdString(dest.string()));
  window.findChild<QAction*>("MenuOptionsDestinationFolder")->trigger();
  QCOMPARE(driver.file_dialogs.size(), 1);
  QVERIFY(driver.file_dialogs[0].startsWith("Choose destination files folder @"));
  QCOMPARE(window.Core().DestPath(), dest.string());
  QCOMPARE(window.Label(TViewLabel::laFileDest)->text(),
           QString::fromStdString("Files to: " + dest.string()));

  // Cancelled: nothing changes.
  window.findChild<QAction*>("MenuOptionsDestinationFolder")->trigger();
  QCOMPARE(window.Core().DestPath(), dest.string());

  // Open folder, cancelled: no run, the source stays.
  window.MenuItem(TViewMenuItem::vmOpenFolder)->trigger();
  QCOMPARE(driver.file_dialogs.size(), 3);
  QVERIFY(driver.file_dialogs[2].startsWith("Choose source files folder @"));
  QCOMPARE(window.Core().SourcePath(), std::string("/data/wav"));

  // Append another list, chosen in the pass-list dialog that starts in the results folder.
  const std::string extra = harness.Results() + "extra.txt";
  std::ofstream(extra) << "06201000 N 12 METEOR 3-5\n";
  driver.file_answers.push_back(QString::fromStdString(extra));
  window.MenuItem(TViewMenuItem::vmAppendPassList)->trigger();
  QCOMPARE(driver.file_dialogs.size(), 4);
  const QString results = QString::fromStdString(harness.Results()).chopped(1);
  QCOMPARE(driver.file_dialogs[3], "Choose pass list file @" + results);
  QCOMPARE(Texts(window.ListBox(TViewList::vlPasses)),
           QStringList({"06151230 S 15 NOAA 14", "06201000 N 12 METEOR 3-5"}));
  QCOMPARE(window.Label(TViewLabel::laPassSource)->text(),
           QString::fromStdString("Pass list appended from " + extra));

  // Cancelled load: the list is read again from the file used last.
  window.MenuItem(TViewMenuItem::vmLoadPassList)->trigger();
  QCOMPARE(Texts(window.ListBox(TViewList::vlPasses)), QStringList({"06201000 N 12 METEOR 3-5"}));
  QVERIFY(driver.messages.isEmpty());
}

void MainFormTest::SkippedListKeepsAlphabeticalOrder() {
  TModalDriver driver;
  TWindowHarness harness;
  harness.RegisterCompanions();
  TFormMain& window = harness.Open();
  for (const char* line :
       {"Unknown type:  /w/06151230.wav", "Already done:  /w/b.wav", "Too small:  /w/a.wav",
        "already done:  /w/a.wav", "No NOAA pass found:  /w/c.wav", "Already done:  /w/b.wav"}) {
    window.ListAdd(TViewList::vlFilesSkipped, line);
    window.ListAdd(TViewList::vlProcessingLog, line);
  }
  QCOMPARE(Texts(window.ListBox(TViewList::vlFilesSkipped)),
           QStringList({"already done:  /w/a.wav", "Already done:  /w/b.wav", "Already done:  /w/b.wav",
                        "No NOAA pass found:  /w/c.wav", "Too small:  /w/a.wav",
                        "Unknown type:  /w/06151230.wav"}));
  QCOMPARE(Texts(window.ListBox(TViewList::vlProcessingLog)).first(),
           QString("Unknown type:  /w/06151230.wav"));
  window.ListShowLast(TViewList::vlProcessingLog);
  QCOMPARE(window.ListBox(TViewList::vlProcessingLog)->currentRow(), 5);
  window.ListClear(TViewList::vlFilesSkipped);
  QCOMPARE(window.ListBox(TViewList::vlFilesSkipped)->count(), 0);
}

void MainFormTest::EscFromWindowAndButtonsRequestsAStop() {
  TModalDriver driver;
  TWindowHarness harness;
  harness.RegisterCompanions();
  harness.WriteSetting("SourcePath", std::string("/data/wav"));
  TFormMain& window = harness.Open();
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.SetButtonVisible(TViewButton::vbTimeout, true);

  for (QWidget* target :
       {static_cast<QWidget*>(&window), static_cast<QWidget*>(window.Button(TViewButton::vbGo)),
        static_cast<QWidget*>(window.Button(TViewButton::vbTimeout)),
        static_cast<QWidget*>(window.ListBox(TViewList::vlPasses))}) {
    window.Core().SetStopRequested(false);
    QTest::keyClick(target, Qt::Key_A);
    QVERIFY2(!window.Core().StopRequested(), qPrintable(target->objectName()));
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY2(window.Core().StopRequested(), qPrintable(target->objectName()));
  }

  // The timeout button's click is a stop request too.
  window.Core().SetStopRequested(false);
  window.Button(TViewButton::vbTimeout)->click();
  QVERIFY(window.Core().StopRequested());
}

// A whole run from "Scan folder", with the companion doubles as real processes and a stand-in
// analyser: while the decoder runs, the commands that start a run or replace the pass list
// are unavailable and the others not; Esc on the timeout button ends the run after that
// recording, and a close asked for meanwhile happens when the run has ended.
void MainFormTest::EscDuringARunEndsItAfterTheCurrentRecording() {
  TModalDriver driver;
  TWindowHarness harness;
  harness.RegisterCompanions(PELLMARK_FAKE_DECODER, PELLMARK_FAKE_TRACKER);
  harness.WritePassList("06151230 N 15 NOAA 14\r\n06151300 S 15 NOAA 15\r\n");
  const std::filesystem::path source = harness.Root() / "wav in";
  const std::filesystem::path dest = harness.Root() / "images";
  std::filesystem::create_directories(source);
  std::filesystem::create_directories(dest);
  // The larger file goes first.
  std::ofstream(source / "06151230.wav", std::ios::binary) << std::string(1400000, 'x');
  std::ofstream(source / "06151300.wav", std::ios::binary) << std::string(1323000, 'x');
  harness.WriteSetting("SourcePath", source.string());
  harness.WriteSetting("DestPath", dest.string());
  const std::string decoder_log = (harness.Root() / "decoder.log").string();
  setenv("PELLMARK_FAKE_DECODER_LOG", decoder_log.c_str(), 1);
  setenv("PELLMARK_FAKE_DECODER_MODE", "normal", 1);
  // The decoder keeps its lock until the countdown shows the window has seen it running.
  const std::string seen = (harness.Root() / "seen").string();
  setenv("PELLMARK_FAKE_DECODER_SEEN", seen.c_str(), 1);
  QStringList analysed;
  harness.analyse = [&](const std::string& file, bool, float position, int32_t& tone,
                        pellmark::dsp::TSignalAverage*, float&, pellmark::analysis::TAnalysisLog*,
                        const pellmark::dsp::TMessageHandler&) {
    tone = 0;
    analysed.push_back(QString::fromStdString(std::filesystem::path(file).filename().string()) + "@" +
                       QString::number(position));
    return pellmark::analysis::scNOAA;
  };
  harness.sleeper = pellmark::platform::TSleeper(0.02);
  TFormMain& window = harness.Open();
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  // What the user sees once the decoder is counting down, and what the user then does.
  QStringList during;
  QTimer watch;
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QPushButton* timeout = window.Button(TViewButton::vbTimeout);
    if (!during.isEmpty() || timeout->isHidden() || !timeout->text().endsWith(" seconds and counting"))
      return;
    const auto state = [](const char* name, bool enabled) {
      return QString(name) + (enabled ? " on" : " off");
    };
    during << state("go", window.Button(TViewButton::vbGo)->isEnabled())
           << state("reload", window.Button(TViewButton::vbReload)->isEnabled())
           << state("exit", window.Button(TViewButton::vbExit)->isEnabled());
    for (const char* name : {"MenuFileOpen", "MenuPasslistLoad", "MenuPasslistAppend",
                             "MenuOptionsGenerateOverlay", "MenuOptionsUseLocalTime", "MenuOptionsParameters",
                             "MenuOptionsDestinationFolder", "MenuHelpAbout"}) {
      during << state(name, window.findChild<QAction*>(name)->isEnabled());
    }
    during << window.ApplicationTitle() << window.windowTitle();
    std::ofstream(seen, std::ios::app) << "seen\n";
    QVERIFY(window.Running());
    QTest::keyClick(timeout, Qt::Key_Escape);
    window.close();
    during << (window.isVisible() ? "still open" : "closed");
  });
  watch.start();
  window.Button(TViewButton::vbGo)->click();
  watch.stop();

  const QString first = QString::fromStdString((source / "06151230.wav").string());
  const QString image = QString::fromStdString((dest / "06151230.png").string());
  QCOMPARE(during,
           QStringList({"go off", "reload off", "exit on", "MenuFileOpen off", "MenuPasslistLoad off",
                        "MenuPasslistAppend off", "MenuOptionsGenerateOverlay on",
                        "MenuOptionsUseLocalTime on", "MenuOptionsParameters on",
                        "MenuOptionsDestinationFolder on", "MenuHelpAbout on", "300.0 seconds and counting",
                        first + " " + image + " N C1 H G1.5 F11022 2HLS M:NOAA14", "still open"}));
  QCOMPARE(analysed, QStringList({"06151230.wav@0.5"}));
  QCOMPARE(Texts(window.ListBox(TViewList::vlProcessingLog)),
           QStringList({"Found file:  " + first + ", analysing", "  1400000 bytes  NOAA",
                        "  Pass details found: 06151230, NOAA 14, Northbound, 15 minutes.",
                        "  Run: " + first + " " + image + " N C1 H G1.5 F11022 2HLS M:NOAA14", ""}));
  QVERIFY(window.ListBox(TViewList::vlFilesSkipped)->count() == 0);

  // After the run: everything available again, the caption back, the close carried out.
  QVERIFY(!window.Running());
  QVERIFY(window.Button(TViewButton::vbGo)->isEnabled());
  QVERIFY(window.Button(TViewButton::vbReload)->isEnabled());
  QVERIFY(window.MenuItem(TViewMenuItem::vmOpenFolder)->isEnabled());
  QVERIFY(window.MenuItem(TViewMenuItem::vmLoadPassList)->isEnabled());
  QVERIFY(window.MenuItem(TViewMenuItem::vmAppendPassList)->isEnabled());
  QCOMPARE(window.focusWidget(), window.Button(TViewButton::vbGo));
  QVERIFY(window.Button(TViewButton::vbTimeout)->isHidden());
  QCOMPARE(window.windowTitle(), QString("Tollaby's Pellmark - Dunmerrow Batch Controller  V1.3.0.44"));
  QCOMPARE(window.ApplicationTitle(), QString("Pellmark - done"));
  QVERIFY(!window.isVisible());
  QVERIFY(driver.messages.isEmpty());

  // The decoder is left to finish on its own; it must not outlive the folders.
  QVERIFY(WaitFor([] { return !pellmark::platform::DecoderRunning(); }, 10000));
  std::ifstream log(decoder_log);
  QStringList started;
  for (std::string line; std::getline(log, line);) started.push_back(QString::fromStdString(line));
  QCOMPARE(started, QStringList({first + " " + image + " N C1 H G1.5 F11022 2HLS M:NOAA14"}));
  for (const char* name :
       {"PELLMARK_FAKE_DECODER_LOG", "PELLMARK_FAKE_DECODER_MODE", "PELLMARK_FAKE_DECODER_SEEN"}) {
    unsetenv(name);
  }
}

QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
