/*
 * Drives the real main window in tests with nobody at the screen. A timer-driven poller answers
 * the modal dialog that is active and records what it showed, while the harness keeps a temporary
 * directory, points the registry and runtime variables into it and builds windows on one store.
 * Values are seeded before Open() and read back after Close(), because store and directory outlive
 * the window. The wait functions spin the event loop, which also lets the poller's timer fire.
 */
#include "GuiTestSupport.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <cstdlib>
#include <fstream>

#include "settings/RegistryVariables.hpp"

namespace pellmark::app::test {

namespace {

constexpr char kProgramName[] = "pellmark";
constexpr char kProgramKey[] = "\\Software\\Quenmoor\\pellmark";

}  // namespace

TModalDriver::TModalDriver() {
  timer_.setInterval(5);
  connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
  timer_.start();
}

void TModalDriver::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) return;
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    // The text is taken before the click, since the click ends the box and its owner may then
    // destroy it.
    messages.push_back(box->text());
    box->button(QMessageBox::Ok)->click();
    return;
  }
  if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
    file_dialogs.push_back(dialog->windowTitle() + " @" + dialog->directory().absolutePath());
    // An empty queue and a queued nullopt both end in reject(), but only the nullopt uses up an
    // entry.
    std::optional<QString> answer;
    if (!file_answers.empty()) {
      answer = file_answers.front();
      file_answers.pop_front();
    }
    if (!answer) {
      dialog->reject();
      return;
    }
    dialog->selectFile(*answer);
    // accept() is protected in QFileDialog and public in QDialog; the call through the base still
    // dispatches to the override.
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the answer
    // A refused answer (a file that is not there) leaves the dialog open: cancel it then.
    if (dialog->isVisible()) dialog->reject();
    return;
  }
  if (on_dialog) on_dialog(modal);
  // A handler that failed half-way must not leave the dialog open for ever.
  if (modal->isVisible()) modal->close();
}

TWindowHarness::TWindowHarness() {
  // The final 1 overwrites a value inherited from the shell or left by an earlier harness. Both
  // variables are set before DefaultPath() is asked.
  setenv("QUENMOOR_REGISTRY", (Root() / "config/registry.reg").c_str(), 1);
  setenv("QUENMOOR_RUNTIME_DIR", (Root() / "runtime").c_str(), 1);
  store_ = std::make_unique<settings::RegistryStore>(settings::RegistryStore::DefaultPath());
}

// The window goes first, while the store it writes its settings to still exists.
TWindowHarness::~TWindowHarness() { Close(); }

std::filesystem::path TWindowHarness::Root() const { return dir_.path().toStdString(); }

std::string TWindowHarness::Results() const { return (Root() / "results").string() + "/"; }

void TWindowHarness::RegisterCompanions(const std::string& decoder, const std::string& tracker) {
  store_->WriteString(settings::kAppPathsKey, "Orbelin",
                      tracker.empty() ? (Root() / "orbelin/orbelin").string() : tracker);
  store_->WriteString("\\Software\\Quenmoor\\Orbelin", "ResultsPath", Results());
  store_->WriteString(settings::kAppPathsKey, "Dunmerrow",
                      decoder.empty() ? (Root() / "dunmerrow/dunmerrow").string() : decoder);
}

void TWindowHarness::WritePassList(const std::string& text) {
  std::filesystem::create_directories(Results());
  std::ofstream(Results() + "PassList.txt", std::ios::binary) << text;
}

void TWindowHarness::WriteSetting(const std::string& name, const std::string& text) {
  store_->WriteString(kProgramKey, name, text);
}

void TWindowHarness::WriteSetting(const std::string& name, bool value) {
  store_->WriteDword(kProgramKey, name, value ? 1 : 0);
}

std::optional<std::string> TWindowHarness::ReadString(const std::string& name) const {
  return store_->ReadString(kProgramKey, name);
}

std::optional<uint32_t> TWindowHarness::ReadDword(const std::string& name) const {
  return store_->ReadDword(kProgramKey, name);
}

TFormMain& TWindowHarness::Open() {
  // The old window writes its settings before the new one starts on the same store.
  Close();
  // The zone is looked up at the time of the call, so a test may change it later; analyse and
  // decoder_running are handed over here and must be set before Open().
  batch::TMainCoreServices services{*store_,      clock_,    sleeper, [this] { return zone; },
                                    kProgramName, "1.3.0.44"};
  services.AnalyseFile = analyse;
  services.DecoderRunning = decoder_running;
  window_ = std::make_unique<TFormMain>(std::move(services));
  return *window_;
}

void TWindowHarness::Close() { window_.reset(); }

bool WaitFor(const std::function<bool()>& condition, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    // The time is checked only after the condition failed, so a condition that came true in the
    // last round still counts.
    if (clock.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

bool WaitForQueuedCalls(int timeout_ms) {
  bool reached = false;
  // Queued calls to one object run in the order they were posted.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
  return WaitFor([&] { return reached && QApplication::activeModalWidget() == nullptr; }, timeout_ms);
}

}  // namespace pellmark::app::test
