// The Pictures tab as a user meets it: the pictures a run left, one chosen and shown, turned,
// zoomed, with its map drawn over it or one of its products in its place, files that cannot be
// shown, and a run that goes on while a picture is read.
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "GuiTestSupport.hpp"
#include "app/PictureLoad.hpp"
#include "app/PicturesTab.hpp"
#include "batch/MainCore.hpp"
#include "platform/DecoderLock.hpp"

using pellmark::app::TFormMain;
using pellmark::app::TPictureRequest;
using pellmark::app::TPictureResult;
using pellmark::app::TPicturesTab;
using pellmark::app::test::TModalDriver;
using pellmark::app::test::TWindowHarness;
using pellmark::app::test::WaitFor;
using pellmark::app::test::WaitForQueuedCalls;
using pellmark::batch::TViewButton;

namespace {

namespace fs = std::filesystem;

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Every pixel its own colour, so a turn or a shift shows.
QImage Pattern(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgb(20 + x * 30, 20 + y * 40, (x * 7 + y * 11) % 256));
  }
  return image;
}

QImage Grey(int width, int height, int level) {
  QImage image(width, height, QImage::Format_Grayscale8);
  image.fill(level);
  return image;
}

void Save(const QImage& image, const fs::path& path) {
  fs::create_directories(path.parent_path());
  QVERIFY2(image.save(Q(path)), qPrintable(Q(path)));
}

QRgb Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xffffff; }

QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text());
  return texts;
}

// Chooses the row afresh (the list may have made it current when it got the focus) and waits
// until its picture, or the reason there is none, has come.
bool Choose(TPicturesTab& tab, int row) {
  tab.List()->setCurrentRow(-1);
  tab.List()->setCurrentRow(row);
  return WaitFor([&] { return !tab.Loading(); });
}

// Shows the folder and waits until it has been read.
bool Open(TPicturesTab& tab, const QString& folder) {
  tab.ShowFolder(folder);
  return WaitFor([&] { return !tab.Listing(); });
}

bool Settled(TPicturesTab& tab) {
  return WaitFor([&] { return !tab.Loading(); });
}

void SetZoom(TPicturesTab& tab, const QString& text) {
  const int index = tab.Zoom()->findText(text);
  QVERIFY(index >= 0);
  tab.Zoom()->setCurrentIndex(index);
}

}  // namespace

class PicturesTabTest : public QObject {
  Q_OBJECT

 private slots:
  void TheTabComesAfterTheFourLists();
  void ARunListsItsPicturesWithTheirMessages();
  void ChoosingAPictureShowsItTurnedAndZoomedAsAsked();
  void TheMapAndTheProductsAreSwitchedOnAndOff();
  void TheTrackersOverlayIsDrawnWhereItsBitmapHasColour();
  void FilesThatCannotBeShownAreSaidAndTheTabGoesOn();
  void ARunGoesOnWhileAPictureIsReadAndShowsItMeanwhile();
  void AFolderIsChosenWithTheWindowsBrowserStartingAtTheDestination();
};

void PicturesTabTest::TheTabComesAfterTheFourLists() {
  TModalDriver driver;
  TWindowHarness harness;
  harness.RegisterCompanions();
  TFormMain& window = harness.Open();
  QTabWidget* pages = window.PageControl();
  QCOMPARE(pages->count(), 5);
  QCOMPARE(pages->tabText(4), QString(" Pictures "));
  QCOMPARE(pages->widget(4), static_cast<QWidget*>(window.PicturesTab()));
  // The core's pages keep their places.
  window.ShowPage(pellmark::batch::TViewPage::vpFilesSkipped);
  QCOMPARE(pages->currentIndex(), 3);
  QCOMPARE(window.PicturesTab()->List()->count(), 0);
  QVERIFY(!window.PicturesTab()->TurnSwitch()->isEnabled());
  QVERIFY(!window.PicturesTab()->MapSwitch()->isEnabled());
}

// Two recordings decoded by the decoder double, which writes a text file for a picture: the tab
// lists both with their own log lines, and the text file is said not to be a picture. A second
// run, whose recordings are done already, leaves no pictures of its own.
void PicturesTabTest::ARunListsItsPicturesWithTheirMessages() {
  TModalDriver driver;
  TWindowHarness harness;
  harness.RegisterCompanions(PELLMARK_FAKE_DECODER, PELLMARK_FAKE_TRACKER);
  harness.WritePassList("06151230 N 15 NOAA 14\r\n06151300 S 15 NOAA 15\r\n");
  const fs::path source = harness.Root() / "wav in";
  const fs::path dest = harness.Root() / "images";
  fs::create_directories(source);
  fs::create_directories(dest);
  std::ofstream(source / "06151230.wav", std::ios::binary) << std::string(1400000, 'x');
  std::ofstream(source / "06151300.wav", std::ios::binary) << std::string(1323000, 'x');
  harness.WriteSetting("SourcePath", source.string());
  harness.WriteSetting("DestPath", dest.string());
  harness.WriteSetting("GenerateOverlay", true);
  // Each decoder keeps its lock until the countdown shows the window has seen it running.
  const std::string seen = (harness.Root() / "seen").string();
  setenv("PELLMARK_FAKE_DECODER_MODE", "normal", 1);
  setenv("PELLMARK_FAKE_DECODER_SEEN", seen.c_str(), 1);
  harness.analyse = [](const std::string&, bool, float, int32_t& tone, pellmark::dsp::TSignalAverage*, float&,
                       pellmark::analysis::TAnalysisLog*, const pellmark::dsp::TMessageHandler&) {
    tone = 0;
    return pellmark::analysis::scNOAA;
  };
  harness.sleeper = pellmark::platform::TSleeper(0.1);
  TFormMain& window = harness.Open();
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  TPicturesTab& tab = *window.PicturesTab();

  int let_go = 0;
  QTimer watch;
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QPushButton* timeout = window.Button(TViewButton::vbTimeout);
    if (timeout->isHidden() || !timeout->text().endsWith(" seconds and counting")) return;
    const int runs = int(window.ListBox(pellmark::batch::TViewList::vlProcessingLog)
                             ->findItems("  Run: ", Qt::MatchStartsWith)
                             .size());
    if (let_go < runs) {
      ++let_go;
      std::ofstream(seen, std::ios::app) << "seen\n";
    }
  });
  watch.start();
  window.Button(TViewButton::vbGo)->click();
  QVERIFY(!window.Running());
  QCOMPARE(let_go, 2);
  QCOMPARE(Texts(tab.List()), QStringList({"06151230.png", "06151300.png"}));
  const QString first = Q(source / "06151230.wav");
  const QString image = Q(dest / "06151230.png");

  QVERIFY(Choose(tab, 0));
  const QString notes = tab.Notes()->toPlainText();
  QVERIFY2(notes.contains("  " + image + "\n"), qPrintable(notes));
  QVERIFY2(notes.contains("Found file:  " + first + ", analysing"), qPrintable(notes));
  QVERIFY2(notes.contains("  Pass details found: 06151230, NOAA 14, Northbound, 15 minutes."),
           qPrintable(notes));
  QVERIFY2(!notes.contains("06151300.wav"), qPrintable(notes));
  // The tracker double's overlay is there, renamed or not, and is offered as the map.
  QVERIFY(tab.MapSwitch()->isEnabled());
  QVERIFY(tab.Shown().isNull());
  QVERIFY2(tab.Status()->text().startsWith(image + ": cannot be read as a picture ("),
           qPrintable(tab.Status()->text()));

  window.Button(TViewButton::vbGo)->click();
  watch.stop();
  QVERIFY(!window.Running());
  QCOMPARE(tab.List()->count(), 0);
  QVERIFY(tab.Notes()->toPlainText().isEmpty());
  unsetenv("PELLMARK_FAKE_DECODER_MODE");
  unsetenv("PELLMARK_FAKE_DECODER_SEEN");
  QVERIFY(WaitFor([] { return !pellmark::platform::DecoderRunning(); }, 10000));
}

void PicturesTabTest::ChoosingAPictureShowsItTurnedAndZoomedAsAsked() {
  TPicturesTab tab;
  tab.resize(700, 500);
  tab.show();
  QTemporaryDir dir;
  const fs::path folder = dir.path().toStdString();
  const QImage picture = Pattern(6, 4);
  Save(picture, folder / "06151230.png");
  SetZoom(tab, "100%");
  QVERIFY(Open(tab, Q(folder)));
  QCOMPARE(Texts(tab.List()), QStringList({"06151230.png"}));
  QVERIFY(Choose(tab, 0));
  QCOMPARE(tab.Shown().size(), QSize(6, 4));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) QCOMPARE(Rgb(tab.Shown(), x, y), Rgb(picture, x, y));
  }
  QCOMPARE(tab.Status()->text(), QString("6 x 4, shown at 100%"));

  tab.TurnSwitch()->setChecked(true);
  QVERIFY(Settled(tab));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) QCOMPARE(Rgb(tab.Shown(), x, y), Rgb(picture, 5 - x, 3 - y));
  }

  // Enlarged, each pixel a sharp 2 x 2 square of its own colour, still turned.
  SetZoom(tab, "200%");
  QVERIFY(Settled(tab));
  QCOMPARE(tab.Shown().size(), QSize(12, 8));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 12; ++x) QCOMPARE(Rgb(tab.Shown(), x, y), Rgb(picture, 5 - x / 2, 3 - y / 2));
  }

  // Fitted: the whole picture in the view's room, as large as that lets it be, and again when
  // the room changes with the splitter, the tab keeping its size.
  Save(Pattern(240, 160), folder / "06151231.png");
  QVERIFY(Open(tab, Q(folder)));
  QVERIFY(Choose(tab, 1));
  SetZoom(tab, "Fit");
  QWidget* room = tab.findChild<QScrollArea*>("PictureScroll")->viewport();
  const auto fits = [&] {
    const QSize shown = tab.Shown().size();
    return !tab.Loading() && shown.width() <= room->width() && shown.height() <= room->height() &&
           (shown.width() >= room->width() - 6 || shown.height() >= room->height() - 6);
  };
  QVERIFY(WaitFor(fits));
  QCOMPARE(tab.Shown().width() * 4 / tab.Shown().height(), 6);
  const int wide = tab.Shown().width();
  auto* split = tab.findChild<QSplitter*>("PicturesSplit");
  QVERIFY(split != nullptr && split->orientation() == Qt::Horizontal);
  split->setSizes({450, 250});
  QVERIFY(WaitFor(fits));
  QVERIFY2(tab.Shown().width() < wide, qPrintable(QString::number(tab.Shown().width())));
}

// A picture with its map, two of its six products and a product of another picture whose
// picture is gone: the products are switches of their picture, not pictures of their own.
void PicturesTabTest::TheMapAndTheProductsAreSwitchedOnAndOff() {
  TPicturesTab tab;
  tab.show();
  QTemporaryDir dir;
  const fs::path folder = dir.path().toStdString();
  Save(Grey(8, 4, 100), folder / "06151230.png");
  QImage overlay(8, 4, QImage::Format_ARGB32);
  overlay.fill(Qt::transparent);
  overlay.setPixel(1, 1, qRgba(255, 255, 0, 255));
  Save(overlay, folder / "06151230-map-overlay.png");
  const QImage thermal = Pattern(3, 2);
  Save(thermal, folder / "06151230-thermal.png");
  Save(Grey(8, 4, 200), folder / "06151230-eq.png");
  Save(Grey(5, 5, 50), folder / "07201200-colour.png");
  SetZoom(tab, "100%");
  QVERIFY(Open(tab, Q(folder)));
  QCOMPARE(Texts(tab.List()), QStringList({"06151230.png", "07201200-colour.png"}));

  QVERIFY(Choose(tab, 0));
  QVERIFY(tab.ProductSwitch("thermal") != nullptr);
  QVERIFY(tab.ProductSwitch("eq") != nullptr);
  for (const char* absent : {"channel-a", "channel-b", "temperature", "colour"})
    QVERIFY2(tab.ProductSwitch(absent) == nullptr, absent);
  QVERIFY(tab.MapSwitch()->isEnabled());
  QCOMPARE(Rgb(tab.Shown(), 1, 1), qRgb(100, 100, 100) & 0xffffff);

  tab.MapSwitch()->setChecked(true);
  QVERIFY(Settled(tab));
  QCOMPARE(Rgb(tab.Shown(), 1, 1), qRgb(255, 255, 0) & 0xffffff);
  QCOMPARE(Rgb(tab.Shown(), 2, 1), qRgb(100, 100, 100) & 0xffffff);

  // The map turns with the picture it is drawn on.
  tab.TurnSwitch()->setChecked(true);
  QVERIFY(Settled(tab));
  QCOMPARE(Rgb(tab.Shown(), 6, 2), qRgb(255, 255, 0) & 0xffffff);
  QCOMPARE(Rgb(tab.Shown(), 1, 1), qRgb(100, 100, 100) & 0xffffff);
  tab.TurnSwitch()->setChecked(false);

  // A product of the picture's size takes the map; one of another size is shown without it.
  tab.ProductSwitch("eq")->setChecked(true);
  QVERIFY(Settled(tab));
  QCOMPARE(Rgb(tab.Shown(), 1, 1), qRgb(255, 255, 0) & 0xffffff);
  QCOMPARE(Rgb(tab.Shown(), 2, 1), qRgb(200, 200, 200) & 0xffffff);
  tab.ProductSwitch("thermal")->setChecked(true);
  QVERIFY(Settled(tab));
  QVERIFY(!tab.ProductSwitch("eq")->isChecked());
  QCOMPARE(tab.Shown().size(), QSize(3, 2));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) QCOMPARE(Rgb(tab.Shown(), x, y), Rgb(thermal, x, y));
  }
  QVERIFY2(tab.Status()->text().contains("No map drawn: the map is 8 x 4, the picture 3 x 2 (" +
                                         Q(folder / "06151230-map-overlay.png") + ")"),
           qPrintable(tab.Status()->text()));

  // Both off: the picture itself, as it is.
  tab.ProductSwitch("thermal")->setChecked(false);
  tab.MapSwitch()->setChecked(false);
  QVERIFY(Settled(tab));
  QCOMPARE(tab.Shown().size(), QSize(8, 4));
  QCOMPARE(Rgb(tab.Shown(), 1, 1), qRgb(100, 100, 100) & 0xffffff);

  // A picture without a map has no map to switch on, and no switches of the other's products.
  QVERIFY(Choose(tab, 1));
  QVERIFY(!tab.MapSwitch()->isEnabled());
  QVERIFY(tab.ProductSwitch("thermal") == nullptr);
  QCOMPARE(tab.Shown().size(), QSize(5, 5));
}

// The tracker's overlay is a palettised bitmap whose colour 0 is where nothing is drawn; a
// run's picture without the decoder's map takes it.
void PicturesTabTest::TheTrackersOverlayIsDrawnWhereItsBitmapHasColour() {
  TPicturesTab tab;
  tab.show();
  QTemporaryDir dir;
  const fs::path folder = dir.path().toStdString();
  Save(Grey(4, 3, 80), folder / "06151230.png");
  QImage overlay(4, 3, QImage::Format_Indexed8);
  overlay.setColorTable({qRgb(0, 0, 0), qRgb(255, 64, 64)});
  overlay.fill(0);
  overlay.setPixel(2, 0, 1);
  Save(overlay, folder / "results/06151230ovl.bmp");

  pellmark::batch::TRecordingReport report;
  report.Number = 1;
  report.Output = (folder / "06151230.png").string();
  report.Overlay = (folder / "results/06151230ovl.bmp").string();
  tab.AddRecording(report);
  pellmark::batch::TRecordingReport nothing;
  nothing.Number = 2;
  tab.AddRecording(nothing);
  QCOMPARE(tab.List()->count(), 1);
  SetZoom(tab, "100%");
  QVERIFY(Choose(tab, 0));
  QVERIFY(tab.MapSwitch()->isEnabled());
  tab.MapSwitch()->setChecked(true);
  QVERIFY(Settled(tab));
  QCOMPARE(Rgb(tab.Shown(), 2, 0), qRgb(255, 64, 64) & 0xffffff);
  for (const QPoint at : {QPoint(0, 0), QPoint(3, 0), QPoint(2, 1), QPoint(0, 2)})
    QCOMPARE(Rgb(tab.Shown(), at.x(), at.y()), qRgb(80, 80, 80) & 0xffffff);
}

// A picture gone since it was listed, one that is no picture, one cut short and a map that
// cannot be read: each said with its file's name, the view empty or the picture without the
// map, and the next choice shown as ever.
void PicturesTabTest::FilesThatCannotBeShownAreSaidAndTheTabGoesOn() {
  TPicturesTab tab;
  tab.show();
  QTemporaryDir dir;
  const fs::path folder = dir.path().toStdString();
  Save(Pattern(40, 30), folder / "a-gone.png");
  std::ofstream(folder / "b-not-a-picture.png", std::ios::binary) << "not a picture at all";
  Save(Pattern(200, 100), folder / "c-cut.png");
  const auto whole = fs::file_size(folder / "c-cut.png");
  fs::resize_file(folder / "c-cut.png", whole / 2);
  Save(Pattern(5, 5), folder / "d-good.png");
  Save(Pattern(6, 6), folder / "e-bad-map.png");
  std::ofstream(folder / "e-bad-map-map-overlay.png", std::ios::binary) << "broken";
  SetZoom(tab, "100%");
  QVERIFY(Open(tab, Q(folder)));
  QCOMPARE(tab.List()->count(), 5);
  fs::remove(folder / "a-gone.png");

  const struct {
    int row;
    QString status;
  } cases[] = {
      {0, Q(folder / "a-gone.png") + ": the file is not there"},
      {1, Q(folder / "b-not-a-picture.png") + ": cannot be read as a picture ("},
      {2, Q(folder / "c-cut.png") + ": cannot be read as a picture ("},
  };
  for (const auto& c : cases) {
    QVERIFY(Choose(tab, c.row));
    QVERIFY2(tab.Status()->text().startsWith(c.status), qPrintable(tab.Status()->text()));
    QVERIFY(tab.Shown().isNull());
    QVERIFY(tab.View()->pixmap().isNull());
    QVERIFY(Choose(tab, 3));
    QCOMPARE(tab.Shown().size(), QSize(5, 5));
  }

  QVERIFY(Choose(tab, 4));
  tab.MapSwitch()->setChecked(true);
  QVERIFY(Settled(tab));
  QCOMPARE(tab.Shown().size(), QSize(6, 6));
  QVERIFY2(tab.Status()->text().contains("No map drawn: " + Q(folder / "e-bad-map-map-overlay.png") +
                                         ": cannot be read as a picture ("),
           qPrintable(tab.Status()->text()));

  QVERIFY(Open(tab, Q(folder / "no such folder")));
  QCOMPARE(tab.List()->count(), 0);
  QCOMPARE(tab.Status()->text(), Q(folder / "no such folder") + ": the folder cannot be read");
}

// The picture's reading is held back until the run has its decoder running: the run gets there
// (so nothing of the window waits for the reading), the reading then goes on a worker thread
// and its picture is on screen while the decoder still runs, which the decoder double waits
// for before it ends.
void PicturesTabTest::ARunGoesOnWhileAPictureIsReadAndShowsItMeanwhile() {
  TModalDriver driver;
  TWindowHarness harness;
  harness.RegisterCompanions(PELLMARK_FAKE_DECODER, PELLMARK_FAKE_TRACKER);
  harness.WritePassList("06151230 N 15 NOAA 14\r\n");
  const fs::path source = harness.Root() / "wav in";
  const fs::path dest = harness.Root() / "images";
  fs::create_directories(source);
  fs::create_directories(dest);
  std::ofstream(source / "06151230.wav", std::ios::binary) << std::string(1400000, 'x');
  harness.WriteSetting("SourcePath", source.string());
  harness.WriteSetting("DestPath", dest.string());
  const std::string seen = (harness.Root() / "seen").string();
  setenv("PELLMARK_FAKE_DECODER_MODE", "normal", 1);
  setenv("PELLMARK_FAKE_DECODER_SEEN", seen.c_str(), 1);
  harness.analyse = [](const std::string&, bool, float, int32_t& tone, pellmark::dsp::TSignalAverage*, float&,
                       pellmark::analysis::TAnalysisLog*, const pellmark::dsp::TMessageHandler&) {
    tone = 0;
    return pellmark::analysis::scNOAA;
  };
  harness.sleeper = pellmark::platform::TSleeper(0.1);
  TFormMain& window = harness.Open();
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  TPicturesTab& tab = *window.PicturesTab();

  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::atomic<bool> on_worker{false};
  tab.SetLoader([open, &on_worker](const TPictureRequest& request) {
    on_worker = QThread::currentThread() != QCoreApplication::instance()->thread();
    // Bounded, so a fault fails the test rather than hanging it.
    open.wait_for(std::chrono::seconds(30));
    return pellmark::app::LoadPicture(request);
  });
  QTemporaryDir dir;
  const fs::path folder = dir.path().toStdString();
  Save(Pattern(300, 200), folder / "big.png");
  SetZoom(tab, "100%");
  QVERIFY(Open(tab, Q(folder)));
  tab.List()->setCurrentRow(0);
  QVERIFY(tab.Loading());

  QStringList during;
  bool released = false;
  QTimer watch;
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!window.Running()) return;
    QPushButton* timeout = window.Button(TViewButton::vbTimeout);
    if (!released && !timeout->isHidden() && timeout->text().endsWith(" seconds and counting")) {
      during << (tab.Loading() ? "still reading" : "read");
      released = true;
      gate.set_value();
    }
    if (released && !tab.Loading() && during.size() == 1) {
      during << QString("shown %1 x %2").arg(tab.Shown().width()).arg(tab.Shown().height());
      std::ofstream(seen, std::ios::app) << "seen\n";
    }
  });
  watch.start();
  window.Button(TViewButton::vbGo)->click();
  watch.stop();
  if (!released) gate.set_value();

  QCOMPARE(during, QStringList({"still reading", "shown 300 x 200"}));
  QVERIFY(on_worker);
  QVERIFY(!window.Running());
  QCOMPARE(Texts(tab.List()), QStringList({"06151230.png"}));
  unsetenv("PELLMARK_FAKE_DECODER_MODE");
  unsetenv("PELLMARK_FAKE_DECODER_SEEN");
  QVERIFY(WaitFor([] { return !pellmark::platform::DecoderRunning(); }, 10000));
}

void PicturesTabTest::AFolderIsChosenWithTheWindowsBrowserStartingAtTheDestination() {
  TModalDriver driver;
  TWindowHarness harness;
  harness.RegisterCompanions();
  const fs::path dest = harness.Root() / "images";
  const fs::path other = harness.Root() / "older pictures";
  Save(Grey(4, 4, 10), dest / "06151230.png");
  Save(Grey(4, 4, 10), other / "07201200.png");
  Save(Grey(4, 4, 10), other / "07201200-thermal.png");
  harness.WriteSetting("SourcePath", (harness.Root() / "wav").string());
  harness.WriteSetting("DestPath", dest.string());
  TFormMain& window = harness.Open();
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QVERIFY(WaitForQueuedCalls());
  TPicturesTab& tab = *window.PicturesTab();
  window.PageControl()->setCurrentWidget(&tab);

  driver.file_answers = {std::nullopt, Q(other)};
  tab.FolderButton()->click();
  QVERIFY(!tab.Listing());
  QCOMPARE(tab.List()->count(), 0);
  tab.FolderButton()->click();
  QVERIFY(WaitFor([&] { return !tab.Listing(); }));
  QCOMPARE(Texts(tab.List()), QStringList({"07201200.png"}));
  const QString browser = "Choose a folder of pictures @" + Q(dest);
  QCOMPARE(driver.file_dialogs, QStringList({browser, browser}));
  QVERIFY(driver.messages.isEmpty());
}

QTEST_MAIN(PicturesTabTest)
#include "PicturesTabTest.moc"
