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
#include <filesystem>
#include <fstream>

#include "GuiTestSupport.hpp"
#include "batch/MainCore.hpp"

using pellmark::app::TFormMain;
using pellmark::app::test::TModalDriver;
using pellmark::app::test::TWindowHarness;
using pellmark::app::test::WaitFor;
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
  void RenameOverlayFollowsGenerateOverlay();
  void FolderAndPassListDialogs();
  void SkippedListKeepsAlphabeticalOrder();
  void EscFromWindowAndButtonsRequestsAStop();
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
  QCOMPARE(pages->count(), 4);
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
  QTest::qWait(50);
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
    QTest::qWait(20);
    QVERIFY(driver.messages.isEmpty());
  }
}

void MainFormTest::MissingCompanionsAreShownAndTheSettingsStillWritten() {
  TModalDriver driver;
  TWindowHarness harness;
  TFormMain& window = harness.Open();
  QCOMPARE(
      driver.messages,
      QStringList({"Quorvane requires Orbelin.  Please run Orbelin version 1.4 or later before running "
                   "Quorvane.\n\nQuorvane will now close down.",
                   "Quorvane requires Dunmerrow.  Please run Dunmerrow version 3.3 or later before running "
                   "Quorvane.\n\nQuorvane will now close down."}));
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

QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
