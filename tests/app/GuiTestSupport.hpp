#pragma once
// What the window tests share: a driver that answers modal dialogs as a user would (message
// boxes are read and closed with OK, file dialogs get queued answers), and a harness that
// opens the main window on a temporary settings store with the companions registered.
#include <QFileDialog>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MainForm.hpp"
#include "platform/Clock.hpp"
#include "platform/Sleep.hpp"
#include "platform/TimeZone.hpp"
#include "settings/RegistryStore.hpp"

namespace pellmark::app::test {

// Looks for a new modal dialog every few milliseconds, also inside the nested event loop of
// a dialog's exec() and inside the core's event processing during a run.
class TModalDriver : public QObject {
 public:
  TModalDriver();

  // Texts of the message boxes seen, each closed with OK.
  QStringList messages;
  // Titles of the file dialogs seen, with the folder each started in: "title @folder".
  QStringList file_dialogs;
  // Answers for file dialogs, in order: a path to choose, or nullopt to cancel. With none
  // queued a file dialog is cancelled.
  std::deque<std::optional<QString>> file_answers;
  // Any other modal dialog (parameters, about): given to this, which must close it.
  std::function<void(QWidget*)> on_dialog;

 private:
  void Poll();
  QTimer timer_;
};

// Every store value as the program's key holds it, for checks after the window closed.
class TWindowHarness {
 public:
  TWindowHarness();
  ~TWindowHarness();

  // Orbelin with its results folder Results(), Dunmerrow at a path given or a placeholder.
  void RegisterCompanions(const std::string& decoder = "", const std::string& tracker = "");
  void WritePassList(const std::string& text);
  void WriteSetting(const std::string& name, const std::string& text);
  void WriteSetting(const std::string& name, bool value);
  std::optional<std::string> ReadString(const std::string& name) const;
  std::optional<uint32_t> ReadDword(const std::string& name) const;

  std::filesystem::path Root() const;
  std::string Results() const;  // ends with '/'

  // A new window (start-up runs); the previous one, if any, closed first.
  TFormMain& Open();
  // Destroys the window, which writes the settings.
  void Close();
  TFormMain& Window() { return *window_; }

  batch::TAnalyseFileFunction analyse;    // empty: the real analyser
  std::function<bool()> decoder_running;  // empty: the real lock test
  platform::TSleeper sleeper{0.001};
  platform::TimeZoneInformation zone;

 private:
  QTemporaryDir dir_;
  std::unique_ptr<settings::RegistryStore> store_;
  platform::TFixedClock clock_{platform::LocalDateTime{2026, 6, 15, 13, 0, 0, 0}};
  std::unique_ptr<TFormMain> window_;
};

// Spins the event loop until the condition holds or the time is up; true if it held.
bool WaitFor(const std::function<bool()>& condition, int timeout_ms = 5000);

// Spins the event loop until every call queued before this one has run and no modal dialog
// is open (a message box opened by such a call has been read and closed); true if so in time.
bool WaitForQueuedCalls(int timeout_ms = 5000);

}  // namespace pellmark::app::test
