// The parameters dialog, opened from the main window's "&Parameters..." as a user does: what
// it shows, what Cancel and OK leave in the decoder parameters and in the stored setting.
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "GuiTestSupport.hpp"
#include "app/Parameters.hpp"
#include "batch/MainCore.hpp"
#include "core/CommaText.hpp"

using pellmark::app::TFormMain;
using pellmark::app::TFormParameters;
using pellmark::app::test::TModalDriver;
using pellmark::app::test::TWindowHarness;

namespace {

// The defaults as the decoder table holds them.
std::vector<std::string> Defaults() {
  return pellmark::core::ReadCommaText(pellmark::batch::kDefaultParamList);
}

}  // namespace

class ParametersTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void ShowsTheDefaultTable();
  void CancelLeavesTheParametersAsTheyWere();
  void OkStoresAnEditedCellButNotRowsWithoutEntries();
  void TypedEntriesSurviveTheCommaTextBothWays();
  void AnEmptyLastEntryDoesNotSurvive();
  void EnterEndsAnEditAndOtherwisePressesCancel();

 private:
  // Opens the dialog from the menu; `user` acts on it and must close it.
  void Edit(const std::function<void(TFormParameters&)>& user);
  TFormMain& Reopen();

  std::unique_ptr<TModalDriver> driver_;
  std::unique_ptr<TWindowHarness> harness_;
};

void ParametersTest::init() {
  driver_ = std::make_unique<TModalDriver>();
  harness_ = std::make_unique<TWindowHarness>();
  harness_->RegisterCompanions();
  harness_->WriteSetting("SourcePath", std::string("/data/wav"));
  harness_->Open();
}

void ParametersTest::cleanup() {
  harness_.reset();
  driver_.reset();
}

TFormMain& ParametersTest::Reopen() { return harness_->Open(); }

void ParametersTest::Edit(const std::function<void(TFormParameters&)>& user) {
  bool seen = false;
  driver_->on_dialog = [&](QWidget* modal) {
    auto* dialog = dynamic_cast<TFormParameters*>(modal);
    QVERIFY(dialog != nullptr);
    seen = true;
    user(*dialog);
    QVERIFY(!dialog->isVisible());
  };
  harness_->Window().findChild<QAction*>("MenuOptionsParameters")->trigger();
  QVERIFY(seen);
  driver_->on_dialog = nullptr;
}

void ParametersTest::ShowsTheDefaultTable() {
  Edit([](TFormParameters& dialog) {
    QCOMPARE(dialog.windowTitle(), QString("Parameters"));
    QTableWidget* grid = dialog.StringGridParams();
    QCOMPARE(grid->rowCount(), 10);
    QCOMPARE(grid->columnCount(), 3);
    QCOMPARE(dialog.Cell(0, 0), QString("Satellite"));
    QCOMPARE(dialog.Cell(1, 0), QString("When southbound"));
    QCOMPARE(dialog.Cell(2, 0), QString("When northbound"));
    const QStringList names = {"Unknown", "Meteor",  "Resurs",   "NOAA", "Okean",
                               "Sich",    "Okean-O", "Meteosat", "WEFAX"};
    for (int k = 0; k < 9; ++k) QCOMPARE(dialog.Cell(0, 1 + k), names[k]);
    QCOMPARE(dialog.Cell(1, 4), QString("S C1 H G1.5 F11022 2HLS"));
    QCOMPARE(dialog.Cell(2, 4), QString("N C1 H G1.5 F11022 2HLS"));
    QCOMPARE(dialog.Cell(1, 1), QString(""));
    QCOMPARE(dialog.Cell(2, 1), QString(""));
    QCOMPARE(dialog.Cell(2, 7), QString("N C1 G1.5 F11017"));
    QCOMPARE(dialog.Cell(1, 8), QString(""));

    // Titles are fixed, the rest editable.
    for (int row = 0; row < 10; ++row) {
      for (int col = 0; col < 3; ++col) {
        const bool editable = grid->item(row, col)->flags().testFlag(Qt::ItemIsEditable);
        QCOMPARE(editable, row > 0 && col > 0);
      }
    }
    // The columns are at least as wide as designed and wide enough for the default entries;
    // rows are the text's height plus 4.
    for (int col = 0; col < 3; ++col) {
      QVERIFY(grid->columnWidth(col) >= TFormParameters::kColumnWidths[size_t(col)]);
      for (int row = 0; row < 10; ++row) {
        QVERIFY(grid->fontMetrics().horizontalAdvance(dialog.Cell(col, row)) < grid->columnWidth(col));
      }
    }
    QCOMPARE(grid->rowHeight(5), grid->fontMetrics().size(0, "Cy").height() + 4);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::ExtendedSelection);

    QVERIFY(dialog.ButtonCancel()->isDefault());
    QVERIFY(!dialog.ButtonOK()->isDefault());
    QCOMPARE(dialog.ButtonOK()->text(), QString("&OK"));
    QCOMPARE(dialog.ButtonCancel()->text(), QString("&Cancel"));
    dialog.ButtonCancel()->click();
  });
}

void ParametersTest::CancelLeavesTheParametersAsTheyWere() {
  Edit([](TFormParameters& dialog) {
    dialog.SetCell(2, 4, "edited");
    dialog.ButtonCancel()->click();
  });
  QCOMPARE(harness_->Window().Core().DecoderParams(), Defaults());
  Edit([](TFormParameters& dialog) {
    QCOMPARE(dialog.Cell(2, 4), QString("N C1 H G1.5 F11022 2HLS"));
    dialog.ButtonCancel()->click();
  });
}

void ParametersTest::OkStoresAnEditedCellButNotRowsWithoutEntries() {
  Edit([](TFormParameters& dialog) {
    dialog.SetCell(2, 4, "N C1 G1.7 F11022");
    dialog.SetCell(1, 8, "typed for Meteosat");
    dialog.ButtonOK()->click();
  });
  std::vector<std::string> expected = Defaults();
  expected[7] = "N C1 G1.7 F11022";
  QCOMPARE(harness_->Window().Core().DecoderParams(), expected);

  // The Meteosat cell has no entry to keep it, so the grid keeps the typed text.
  Edit([](TFormParameters& dialog) {
    QCOMPARE(dialog.Cell(1, 8), QString("typed for Meteosat"));
    dialog.ButtonCancel()->click();
  });

  harness_->Close();
  QCOMPARE(harness_->ReadString("ParamList"), std::optional(pellmark::core::WriteCommaText(expected)));
  QCOMPARE(Reopen().Core().DecoderParams(), expected);
}

void ParametersTest::TypedEntriesSurviveTheCommaTextBothWays() {
  const QString typed = R"( S "C1", G1.5 ,F11022 )";
  Edit([&](TFormParameters& dialog) {
    dialog.SetCell(1, 3, typed);
    dialog.ButtonOK()->click();
  });
  QCOMPARE(harness_->Window().Core().DecoderParams()[4], typed.toStdString());
  harness_->Close();
  QCOMPARE(Reopen().Core().DecoderParams()[4], typed.toStdString());
  Edit([&](TFormParameters& dialog) {
    QCOMPARE(dialog.Cell(1, 3), typed);
    dialog.ButtonCancel()->click();
  });
}

void ParametersTest::AnEmptyLastEntryDoesNotSurvive() {
  Edit([](TFormParameters& dialog) {
    dialog.SetCell(2, 7, "");
    dialog.ButtonOK()->click();
  });
  harness_->Close();
  QCOMPARE(Reopen().Core().DecoderParams().size(), size_t(13));
}

void ParametersTest::EnterEndsAnEditAndOtherwisePressesCancel() {
  // Typed into a cell and Enter: the edit ends, the dialog stays; OK by its shortcut then
  // stores what was typed.
  Edit([](TFormParameters& dialog) {
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTableWidget* grid = dialog.StringGridParams();
    grid->setFocus();
    grid->setCurrentCell(4, 2);
    grid->editItem(grid->item(4, 2));
    QWidget* editor = grid->findChild<QLineEdit*>();
    QVERIFY(editor != nullptr && editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "N typed");
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QTRY_COMPARE(dialog.Cell(2, 4), QString("N typed"));

    // An edit still open when OK is pressed by Alt+O keeps its text.
    grid->editItem(grid->item(4, 1));
    editor = grid->findChild<QLineEdit*>();
    QVERIFY(editor != nullptr && editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "S typed");
    QTest::keyClick(editor, Qt::Key_O, Qt::AltModifier);
    QTRY_VERIFY(!dialog.isVisible());  // a shortcut clicks the button a moment later
  });
  std::vector<std::string> expected = Defaults();
  expected[6] = "S typed";
  expected[7] = "N typed";
  QCOMPARE(harness_->Window().Core().DecoderParams(), expected);

  // Enter with the grid not editing is Cancel's.
  Edit([](TFormParameters& dialog) {
    dialog.SetCell(1, 2, "dropped");
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.StringGridParams()->setFocus();
    QTest::keyClick(dialog.StringGridParams(), Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  });
  QCOMPARE(harness_->Window().Core().DecoderParams(), expected);
}

QTEST_MAIN(ParametersTest)
#include "ParametersTest.moc"
