// The about box: its strings from the version information, the web-site label and what a
// click on it opens, and its showing from the main window's "&About".
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "GuiTestSupport.hpp"
#include "app/AboutForm.hpp"

using pellmark::app::TAboutBoxLumo;
using pellmark::app::TAboutPellmark;
using pellmark::app::TVersionInfo;
using pellmark::app::test::TModalDriver;
using pellmark::app::test::TWindowHarness;

namespace {

// Checks the about box by filling it with fixed version information, so that every label can be
// compared with an exact string. One test takes the build's own information instead, and the click
// test swaps the URL opener for a recorder, so it sees what would be opened. The last test reaches
// the box through the main window's menu action. Each test builds its own box or window, so no
// state passes between them.
TVersionInfo Info(std::string web_site) {
  return TVersionInfo{
      "Pellmark", "Built 2026-06-15", std::move(web_site), "Copyright © 2026 Quenmoor", {1, 3, 0, 44}};
}

}  // namespace

class AboutTest : public QObject {
  Q_OBJECT

 private slots:
  void ShowsTheVersionStrings();
  void TheBuildsOwnVersionInformation();
  void WebSiteClickOpensTheAddress_data();
  void WebSiteClickOpensTheAddress();
  void ShownModallyFromTheMenu();
};

void AboutTest::ShowsTheVersionStrings() {
  TAboutPellmark box(nullptr, Info("www.quenmoor.example/pellmark"));
  box.SetExeFileName("pellmark");
  box.show();
  QCOMPARE(box.windowTitle(), QString("About Arvel's Pellmark"));
  QCOMPARE(box.ProductName()->text(), QString("Pellmark"));
  // Three sources meet in this line: the name given to SetExeFileName, the numbers {1, 3, 0, 44}
  // joined by dots after a V, and the "Built" text from the version information.
  QCOMPARE(box.Version()->text(), QString("pellmark, V1.3.0.44, Built 2026-06-15"));
  QCOMPARE(box.Copyright()->text(), QString("Copyright © 2026 Quenmoor"));
  // The label shows the fixed notice; the "Built" text passed in appears in the version line
  // instead.
  QCOMPARE(box.Comments()->text(), QString(pellmark::app::kAboutNotice));
  QCOMPARE(box.WebSite()->text(), QString("www.quenmoor.example/pellmark"));

  QLabel* web = box.WebSite();
  QVERIFY(web->font().underline());
  QCOMPARE(web->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
  QCOMPARE(web->cursor().shape(), Qt::PointingHandCursor);
  QVERIFY(web->alignment().testFlag(Qt::AlignRight));

  QVERIFY(box.OKButton()->isDefault());
  QCOMPARE(box.OKButton()->text(), QString("OK"));
  box.OKButton()->click();
  QVERIFY(!box.isVisible());
  QCOMPARE(box.result(), int(QDialog::Accepted));
}

void AboutTest::TheBuildsOwnVersionInformation() {
  const TVersionInfo info = pellmark::app::ProgramVersionInfo();
  QCOMPARE(info.ProductName, std::string("Pellmark"));
  QCOMPARE(info.ProductVersionText(), std::string(PELLMARK_VERSION));
  QVERIFY(info.Comments.starts_with("Built "));
  QVERIFY(!info.Copyright.empty());
  // The running program's file name heads the version line.
  TAboutPellmark box;
  box.show();
  // Compared by its start only, since the text after "Built " changes with the build.
  QVERIFY(box.Version()->text().startsWith(QString("AboutTest, V") + PELLMARK_VERSION + ", Built "));
}

void AboutTest::WebSiteClickOpensTheAddress_data() {
  QTest::addColumn<QString>("web_site");
  QTest::addColumn<QStringList>("opened");
  QTest::newRow("host and path") << "www.quenmoor.example/pellmark"
                                 << QStringList{"http://www.quenmoor.example/pellmark"};
  QTest::newRow("with scheme") << "http://quenmoor.example" << QStringList{"http://quenmoor.example"};
  QTest::newRow("scheme further on") << "quenmoor.example/?back=http://x.example"
                                     << QStringList{"quenmoor.example/?back=http://x.example"};
  // An empty list means the opener is not called at all; a call with an empty URL would leave one
  // empty string in it.
  QTest::newRow("empty") << "" << QStringList{};
}

void AboutTest::WebSiteClickOpensTheAddress() {
  QFETCH(QString, web_site);
  QFETCH(QStringList, opened);
  TAboutBoxLumo box(nullptr, Info(web_site.toStdString()));
  QStringList urls;
  box.SetUrlOpener([&](const QUrl& url) {
    urls.push_back(url.toString());
    return true;
  });
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  QTest::mouseClick(box.WebSite(), Qt::LeftButton);
  QCOMPARE(urls, opened);
  QTest::mouseClick(box.ProductName(), Qt::LeftButton);  // other labels open nothing
  QCOMPARE(urls, opened);
}

void AboutTest::ShownModallyFromTheMenu() {
  TModalDriver driver;
  TWindowHarness harness;
  harness.RegisterCompanions();
  harness.WriteSetting("SourcePath", std::string("/data/wav"));
  harness.Open();
  QString title;
  // Set before the trigger, because the title is compared as soon as trigger() returns. Clicking
  // OK here closes the box.
  driver.on_dialog = [&](QWidget* modal) {
    title = modal->windowTitle();
    QVERIFY(modal == harness.Window().AboutBox());
    harness.Window().AboutBox()->OKButton()->click();
  };
  harness.Window().findChild<QAction*>("MenuHelpAbout")->trigger();
  // The title stays empty if no dialog came up, so this also proves that the handler ran.
  QCOMPARE(title, QString("About Arvel's Pellmark"));
}

QTEST_MAIN(AboutTest)
#include "AboutTest.moc"
