// `pellmark --batch` as cron would run it: a separate process with its own settings store,
// the companion doubles registered, its standard output, standard error and exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/BatchCommand.hpp"
#include "core/ExitStatus.hpp"
#include "platform/DecoderLock.hpp"
#include "settings/RegistryStore.hpp"
#include "settings/RegistryVariables.hpp"
#include "support/Replacements.hpp"
#include "support/RunProcess.hpp"
#include "support/TempDir.hpp"
#include "support/TerminalWatch.hpp"
#include "support/WaitUntil.hpp"
#include "support/WavWriter.hpp"
#include "synth/Synth.hpp"

namespace pellmark::app {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace fs = std::filesystem;

// Settings of the program itself live under this key; the tracker's ResultsPath sits under a
// sibling key that Register fills, so a test can seed either one alone.
constexpr const char kProgramKey[] = "\\Software\\Quenmoor\\pellmark";

using TRun = test::TCommandRun;

// Each test gets its own temporary folder, and env_ points the child process at a settings file,
// runtime folder and logs inside it. Register has to come before a run that should find its
// companions; Start launches the command and Finish collects its status and output. env_ reaches
// only the child: where the test process itself asks about the decoder's lock, it first sets
// QUENMOOR_RUNTIME_DIR in its own environment.
class BatchCommand : public ::testing::Test {
 protected:
  // The two passes decide what the recordings match: 06151235 falls in the 15 minutes from 12:30
  // (NOAA 14) and 06151410 in the 12 minutes from 14:05 (METEOR 3-5). The list ends its lines in
  // CR LF, so reading it that way is part of these tests.
  BatchCommand() {
    for (const fs::path& folder : {Source(), Dest(), Results()}) fs::create_directories(folder);
    env_["QUENMOOR_REGISTRY"] = (dir_ / "registry.reg").string();
    env_["QUENMOOR_RUNTIME_DIR"] = (dir_ / "runtime").string();
    env_["PELLMARK_FAKE_DECODER_LOG"] = (dir_ / "decoder.log").string();
    env_["PELLMARK_FAKE_TRACKER_LOG"] = (dir_ / "tracker.log").string();
    env_["PELLMARK_FAKE_DECODER_RELEASE"] = (dir_ / "release").string();
    // The decoder keeps its lock until the run's countdown shows the run has seen it running.
    env_["PELLMARK_FAKE_DECODER_SEEN"] = (dir_ / "seen").string();
    env_["LC_ALL"] = "C";
    test::WriteFile(Results() / "PassList.txt", "06151230 N 15 NOAA 14\r\n06151405 S 12 METEOR 3-5\r\n");
  }
  // A decoder may outlive the run that started it and still use files in dir_. Members are
  // destroyed after this body, so the wait for the decoder has to happen here, before the folder
  // goes.
  ~BatchCommand() override {
    test::WriteFile(dir_ / "release", "");
    // Start hands this file to the terminal watch; filling it here stands in for a countdown that
    // never came, so a decoder still waiting for it can end.
    test::WriteFile(dir_ / "seen", std::string(1000, '\n'));
    setenv("QUENMOOR_RUNTIME_DIR", env_["QUENMOOR_RUNTIME_DIR"].c_str(), 1);
    // The result is ignored on purpose of teardown: a decoder that does not end delays it by 10 s
    // at most and does not fail the test.
    test::WaitUntil([] { return !platform::DecoderRunning(); }, std::chrono::seconds(10));
    // Without this, a later test in the same process would inherit a runtime folder that is about
    // to be deleted.
    unsetenv("QUENMOOR_RUNTIME_DIR");
  }

  fs::path Source() const { return dir_ / "wav in"; }
  fs::path Dest() const { return dir_ / "images"; }
  fs::path Results() const { return dir_ / "results"; }
  // Each call makes a new store object on the file the child uses, so a test can seed it before a
  // run and read it afresh afterwards.
  settings::RegistryStore Store() const { return settings::RegistryStore(env_.at("QUENMOOR_REGISTRY")); }

  // Passing false leaves out only the decoder; the tracker is registered either way. ResultsPath
  // is written with a closing slash, which the warning about a missing results folder repeats in
  // its text.
  void Register(bool decoder) {
    settings::RegistryStore store = Store();
    if (decoder) store.WriteString(settings::kAppPathsKey, "Dunmerrow", PELLMARK_FAKE_DECODER);
    store.WriteString(settings::kAppPathsKey, "Orbelin", PELLMARK_FAKE_TRACKER);
    store.WriteString("\\Software\\Quenmoor\\Orbelin", "ResultsPath", Results().string() + "/");
  }

  std::string Record(const std::string& name, synth::TSynthClass c) {
    synth::TSynthOptions options;
    options.Class = c;
    synth::WriteWave(Source() / name, synth::Synthesise(options));
    return (Source() / name).string();
  }

  // Returns without waiting, so a test can act while the run works. Only one run at a time can go
  // through here: a second call would replace terminal_ and reuse the stdout file of the first.
  pid_t Start(std::vector<std::string> args) {
    args.insert(args.begin(), {PELLMARK_EXE, "--batch"});
    // Standard error on a terminal: the status line there is the run's sign that it has seen
    // the decoder take its lock (it counts down only while the decoder holds it).
    terminal_ = std::make_unique<test::TTerminalWatch>("Starting...", "seconds and counting", dir_ / "seen");
    test::TProcess process{std::move(args), env_, {}};
    // Finish takes standard error from this terminal, not from the stderr file named in the next
    // call.
    process.ErrFd = terminal_->Terminal();
    return test::StartProcess(process, dir_ / "stdout", dir_ / "stderr");
  }

  // Needs an earlier Start, since terminal_ is null until then. The wait comes first, so that the
  // output is read only once the process has written all of it.
  TRun Finish(pid_t pid) {
    const int status = test::WaitForProcess(pid);
    return {status, test::SplitLines(test::ReadFile(dir_ / "stdout")), terminal_->Finish()};
  }

  TRun Run(std::vector<std::string> args) { return Finish(Start(std::move(args))); }
  void StopOnSignal(int signal_number, int status);

  // Declared first and therefore destroyed last: the terminal watch, which is given a path in this
  // folder, is gone before the folder is.
  test::TempDir dir_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<test::TTerminalWatch> terminal_;
};

// The stored folders do not exist, so a successful run shows that the command line's were used
// instead.
TEST_F(BatchCommand, OneRunPrintsTheThreeListsAndKeepsTheStoredFolders) {
  Register(true);
  {
    settings::RegistryStore store = Store();
    store.WriteString(kProgramKey, "SourcePath", "/stored/source");
    store.WriteString(kProgramKey, "DestPath", "/stored/dest");
    store.WriteDword(kProgramKey, "GenerateOverlay", 1);
  }
  const std::string noaa = Record("06151235 noaa.wav", synth::TSynthClass::NOAA);
  const std::string noise = Record("06151800.wav", synth::TSynthClass::Noise);
  const std::string image = (Dest() / "06151235 noaa.png").string();
  // The decoder double logs its arguments joined by blanks, so the same text serves for the
  // report's Run line and for the log. The blanks within the file names stay unquoted in both.
  const std::string run_line = noaa + " " + image + " N C1 H G1.5 F11022 2HLS M:NOAA14";

  const TRun run = Run({"--source", Source().string(), "--dest=" + Dest().string()});
  EXPECT_EQ(run.Status, 0) << run.Err;
  // The whole output in order, so an extra or missing line fails too. The overlay is named after
  // the pass, 06151230, while the image keeps the recording's name, 06151235.
  EXPECT_THAT(
      run.Out,
      ElementsAre(" Files found ", noaa, noise, " Processing log ", "Found file:  " + noaa + ", analysing",
                  "  1323044 bytes  NOAA", "  Pass details found: 06151230, NOAA 14, Northbound, 15 minutes.",
                  "  Run: " + run_line, "", "  Creating overlay: " + (Results() / "06151230ovl.bmp").string(),
                  "", " Files skipped ", "Unknown type:  " + noise));
  // Progress with the time left, then the summary; no warning for a complete set-up.
  const std::vector<std::string> err = test::SplitLines(run.Err);
  // One line for each of the two recordings plus the summary; a warning would make a fourth. It is
  // an assertion because the checks below index into the lines.
  ASSERT_EQ(err.size(), 3u) << run.Err;
  EXPECT_THAT(err[0],
              ContainsRegex("^\\[1/2\\] 06151235 noaa\\.wav  NOAA  06151230 NOAA 14  decoded to .*06151235 "
                            "noaa\\.png, overlay made  \\(about [0-9]+ s left\\)$"));
  EXPECT_EQ(err[1], "[2/2] 06151800.wav  -  -  unknown type");
  EXPECT_THAT(err[2],
              ContainsRegex("^pellmark --batch: 1 decoded, 0 already done, 1 skipped \\(1 unknown type\\), "
                            "0 failed; the run took [0-9]+ s$"));
  // A single line: the noise recording never reached the decoder.
  EXPECT_EQ(test::ReadFile(dir_ / "decoder.log"), run_line + "\n");
  EXPECT_TRUE(fs::exists(image));
  EXPECT_TRUE(fs::exists(Results() / "06151230ovl.bmp"));

  // The command line's folders apply to this run only, so the seeded values must survive.
  // ParamList was never seeded; finding it shows that the run did write its settings and did not
  // just leave the file alone.
  settings::RegistryStore store = Store();
  EXPECT_EQ(store.ReadString(kProgramKey, "SourcePath"), "/stored/source");
  EXPECT_EQ(store.ReadString(kProgramKey, "DestPath"), "/stored/dest");
  EXPECT_EQ(store.ReadDword(kProgramKey, "GenerateOverlay"), 1u);
  EXPECT_TRUE(store.ReadString(kProgramKey, "ParamList").has_value());  // every setting written
}

// --products and --redo reach the decoder as parameters of this run only: the product list
// takes the place of the stored entry's P: token, the redo adds O, and the stored entries are
// written back as they were. Only an image the decoder wrote anew counts as decoded again.
TEST_F(BatchCommand, ProductsAndRedoReachTheDecoderForTheRunOnly) {
  Register(true);
  const std::string entries = R"(,,,,,,"S C1","N P:eq C1 G1.5")";
  Store().WriteString(kProgramKey, "ParamList", entries);
  const std::string noaa = Record("06151235 noaa.wav", synth::TSynthClass::NOAA);
  const std::string image = (Dest() / "06151235 noaa.png").string();
  const std::vector<std::string> folders = {"--source", Source().string(), "--dest", Dest().string()};
  const auto with = [&folders](std::vector<std::string> extra) {
    extra.insert(extra.begin(), folders.begin(), folders.end());
    return extra;
  };

  const TRun first = Run(with({"--products", "thermal,,colour"}));
  EXPECT_EQ(first.Status, 0) << first.Err;
  const std::string products_line = noaa + " " + image + " N C1 G1.5 M:NOAA14 P:thermal,colour";
  EXPECT_EQ(test::ReadFile(dir_ / "decoder.log"), products_line + "\n");
  EXPECT_EQ(Store().ReadString(kProgramKey, "ParamList"), entries);

  const TRun done = Run(with({"--products", "all"}));
  EXPECT_EQ(done.Status, 0) << done.Err;
  EXPECT_THAT(done.Out, Contains("Already done:  " + noaa));
  EXPECT_EQ(test::ReadFile(dir_ / "decoder.log"), products_line + "\n");

  // A decoder that writes nothing leaves the earlier image: not decoded, and it is kept.
  test::WriteFile(image, "the earlier image");
  env_["PELLMARK_FAKE_DECODER_MODE"] = "silent";
  const TRun silent = Run(with({"--redo"}));
  EXPECT_EQ(silent.Status, 3) << silent.Err;
  EXPECT_THAT(silent.Err, HasSubstr("no image written"));
  EXPECT_EQ(test::ReadFile(image), "the earlier image");
  env_.erase("PELLMARK_FAKE_DECODER_MODE");

  const TRun redo = Run(with({"--redo"}));
  EXPECT_EQ(redo.Status, 0) << redo.Err;
  const std::string redo_line = noaa + " " + image + " N P:eq C1 G1.5 M:NOAA14 O";
  EXPECT_EQ(test::ReadFile(dir_ / "decoder.log"), products_line + "\n" + redo_line + "\n" + redo_line + "\n");
  EXPECT_THAT(redo.Out,
              Contains("  Decoding again: " + image + " is replaced when the decoder writes it anew"));
  EXPECT_THAT(redo.Err, HasSubstr("decoded again to " + image));
  EXPECT_EQ(test::ReadFile(image), "image of " + redo_line + "\n");
  EXPECT_EQ(Store().ReadString(kProgramKey, "ParamList"), entries);
}

TEST_F(BatchCommand, AMissingCompanionEndsStartUpWithStatus1AndStillWritesTheSettings) {
  Register(false);
  const TRun run = Run({"--source", Source().string()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Out, IsEmpty());
  EXPECT_EQ(
      run.Err,
      "Quorvane requires Dunmerrow.  Please run Dunmerrow version 3.3 or later before running Quorvane.\n\n"
      "Quorvane will now close down.\n\nTo register Dunmerrow: dunmerrow --register\n");
  EXPECT_TRUE(Store().ReadString(kProgramKey, "ParamList").has_value());
  EXPECT_FALSE(Store().ReadString(kProgramKey, "SourcePath").has_value());  // the folders are the run's
}

// Each replacement of the store is a flush to disk, which a busy disk can take a second over:
// a run writes its settings back in one, and a run that leaves them as they were in none.
TEST_F(BatchCommand, ARunReplacesTheStoreOnceAtMost) {
  Register(true);
  Record("06151800.wav", synth::TSynthClass::Noise);
  test::TReplacementCount replacements(dir_ / "registry.reg");
  for (const int expected : {1, 0}) {
    SCOPED_TRACE(expected);
    replacements.Reset();
    const TRun run = Run({"--source", Source().string(), "--dest", Dest().string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_THAT(run.Out, Contains("Unknown type:  " + (Source() / "06151800.wav").string()));
    EXPECT_EQ(replacements.Count(), expected);
  }
  EXPECT_EQ(Store().ReadDword(kProgramKey, "GenerateOverlay"), 0u);
  EXPECT_TRUE(Store().ReadString(kProgramKey, "ParamList").has_value());
  EXPECT_FALSE(Store().ReadString(kProgramKey, "SourcePath").has_value());  // the folders are the run's
}

TEST_F(BatchCommand, SettingsThatCannotBeWrittenBackMakeTheRunFailAtTheEnd) {
  Register(true);
  Store().WriteString(kProgramKey, "SourcePath", Source().string());
  fs::remove(dir_ / "registry.reg.lock");
  fs::create_directory(dir_ / "registry.reg.lock");  // every write of the store now fails
  const TRun run = Run({});
  EXPECT_EQ(run.Status, 1);
  EXPECT_THAT(run.Out, Contains(" Files found "));  // the run itself ran
  EXPECT_THAT(run.Err, HasSubstr("The settings could not be saved in " + (dir_ / "registry.reg").string() +
                                 " (Is a directory); these keep their earlier values: UseLocalTime, "));
  EXPECT_EQ(Store().ReadString(kProgramKey, "SourcePath"), Source().string());
}

// SIGINT and SIGTERM are Esc: the run wait ends after its step, the run after this recording,
// and the decoder, which overruns here, is left running. The status is the shell's for the
// signal.
TEST_F(BatchCommand, SigintAndSigtermEndTheRunAfterTheCurrentRecording) {
  for (const auto& [signal_number, status] : {std::pair{SIGTERM, 143}, std::pair{SIGINT, 130}}) {
    SCOPED_TRACE(signal_number);
    StopOnSignal(signal_number, status);
    if (HasFatalFailure()) return;
  }
}

void BatchCommand::StopOnSignal(int signal_number, int status) {
  // The decoder left running by an earlier round finishes first, then its files go: it has
  // ended when it says so, once for each decoder started (its lock is gone by then).
  const fs::path started = dir_ / "decoder.pids", ended = dir_ / "decoder.ended";
  env_["PELLMARK_FAKE_DECODER_PIDS"] = started.string();
  env_["PELLMARK_FAKE_DECODER_ENDED"] = ended.string();
  const auto lines = [](const fs::path& file) {
    return fs::exists(file) ? test::SplitLines(test::ReadFile(file)).size() : 0;
  };
  test::WriteFile(dir_ / "release", "");
  ASSERT_TRUE(test::WaitUntil([&] { return lines(ended) == lines(started); }, std::chrono::seconds(90)));
  fs::remove(dir_ / "release");
  fs::remove_all(Source());
  fs::remove_all(Dest());
  fs::create_directories(Source());
  fs::create_directories(Dest());
  fs::remove(dir_ / "decoder.log");
  Register(true);
  env_["PELLMARK_FAKE_DECODER_MODE"] = "overrun";
  const std::string first = Record("06151235.wav", synth::TSynthClass::NOAA);
  const std::string second = Record("06151410.wav", synth::TSynthClass::Meteor);
  const pid_t pid = Start({"--source", Source().string(), "--dest", Dest().string()});
  // The signal once the decoder holds its lock, so the run is in its wait for it.
  setenv("QUENMOOR_RUNTIME_DIR", env_["QUENMOOR_RUNTIME_DIR"].c_str(), 1);
  ASSERT_TRUE(test::WaitUntil([] { return platform::DecoderRunning(); }, std::chrono::seconds(60)));
  kill(pid, signal_number);
  const TRun run = Finish(pid);

  EXPECT_EQ(run.Status, status) << run.Err;
  EXPECT_THAT(run.Out, AllOf(::testing::Contains(" Files skipped "), ::testing::Contains(second),
                             Not(::testing::Contains("Found file:  " + second + ", analysing"))));
  EXPECT_THAT(run.Err, AllOf(HasSubstr("06151235.wav  NOAA  06151230 NOAA 14  no image written"),
                             HasSubstr("stopped"), Not(HasSubstr("06151410.wav")),
                             HasSubstr("0 decoded, 0 already done, 0 skipped, 1 failed (1 stopped)")));
  setenv("QUENMOOR_RUNTIME_DIR", env_["QUENMOOR_RUNTIME_DIR"].c_str(), 1);
  EXPECT_TRUE(platform::DecoderRunning());
  EXPECT_TRUE(Store().ReadString(kProgramKey, "ParamList").has_value());  // the settings are written
}

// The run's folders are its own: it writes no folder back, so folders the window stores while
// the run goes (its close writes them) stay, and a store that holds none still holds none.
TEST_F(BatchCommand, TheRunWritesNoFolderBackAndKeepsThoseStoredMeanwhile) {
  Register(true);
  env_["PELLMARK_FAKE_DECODER_MODE"] = "overrun";
  Record("06151235.wav", synth::TSynthClass::NOAA);
  const pid_t pid = Start({"--source", Source().string(), "--dest", Dest().string()});
  ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(dir_ / "decoder.log"); }, std::chrono::seconds(60)));
  {
    settings::RegistryStore store = Store();
    EXPECT_FALSE(store.ReadString(kProgramKey, "SourcePath").has_value());
    store.WriteString(kProgramKey, "SourcePath", "/chosen/source");
    store.WriteString(kProgramKey, "DestPath", "/chosen/dest");
  }
  test::WriteFile(dir_ / "release", "");
  const TRun run = Finish(pid);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(fs::exists(Dest() / "06151235.png"));
  settings::RegistryStore store = Store();
  EXPECT_EQ(store.ReadString(kProgramKey, "SourcePath"), "/chosen/source");
  EXPECT_EQ(store.ReadString(kProgramKey, "DestPath"), "/chosen/dest");
  EXPECT_TRUE(store.ReadString(kProgramKey, "ParamList").has_value());  // the other settings are written

  // A first run on a fresh store leaves it without folders, not with empty ones.
  fs::remove(dir_ / "registry.reg");
  Register(true);
  env_["PELLMARK_FAKE_DECODER_MODE"] = "normal";
  EXPECT_EQ(Run({"--source", Source().string(), "--dest", Dest().string()}).Status, 0);
  EXPECT_FALSE(Store().ReadString(kProgramKey, "SourcePath").has_value());
  EXPECT_FALSE(Store().ReadString(kProgramKey, "DestPath").has_value());
}

// A cron job started while another still works on the same folders: the second stops at once
// with status 1, naming the first, and the recording is decoded once.
TEST_F(BatchCommand, ASecondRunOverTheSameFoldersStopsAndTouchesNothing) {
  Register(true);
  env_["PELLMARK_FAKE_DECODER_MODE"] = "overrun";
  Record("06151235.wav", synth::TSynthClass::NOAA);
  const pid_t first = Start({"--source", Source().string(), "--dest", Dest().string()});
  // Once the decoder has logged its start, the first run is at work on the folders. The overrun
  // mode then keeps it there until the release file appears.
  ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(dir_ / "decoder.log"); }, std::chrono::seconds(60)));
  // The same folders under other spellings.
  const pid_t second = test::StartProcess(
      {{PELLMARK_EXE, "--batch", "--source", Source().string() + "/", "--dest", (Dest() / "." / "").string()},
       env_,
       {}},
      dir_ / "stdout2", dir_ / "stderr2");
  // This run was started without Start, with output files of its own, to leave the first run's
  // terminal and stdout untouched. It ends before the release below, so it refused and did not
  // wait its turn.
  const int second_status = test::WaitForProcess(second);
  const std::string second_err = test::ReadFile(dir_ / "stderr2");
  EXPECT_EQ(second_status, 1) << second_err;
  EXPECT_THAT(second_err, HasSubstr("another run (process " + std::to_string(first) + ") is working on"));
  EXPECT_EQ(test::ReadFile(dir_ / "stdout2"), "");
  test::WriteFile(dir_ / "release", "");
  const TRun run = Finish(first);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_THAT(test::SplitLines(test::ReadFile(dir_ / "decoder.log")), ::testing::SizeIs(1));
  EXPECT_TRUE(fs::exists(Dest() / "06151235.png"));
}

// With no destination given or stored, the images go beside the recordings, as when a folder
// is opened in the window; a stored destination is still used, and none is stored by the run.
TEST_F(BatchCommand, WithoutADestinationTheRecordingsFolderTakesTheImages) {
  Register(true);
  Record("06151235.wav", synth::TSynthClass::NOAA);
  const std::string source = Source().string();
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> stored_source, stored_dest;
    fs::path images;
  } cases[] = {
      {{"--source", source}, std::nullopt, std::nullopt, Source()},
      {{}, source, std::nullopt, Source()},
      {{"--source", source}, std::nullopt, Dest().string(), Dest()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " stored " + c.stored_source.value_or("-") + ", " +
                 c.stored_dest.value_or("-"));
    fs::remove(dir_ / "registry.reg");
    Register(true);
    if (c.stored_source) Store().WriteString(kProgramKey, "SourcePath", *c.stored_source);
    if (c.stored_dest) Store().WriteString(kProgramKey, "DestPath", *c.stored_dest);
    fs::remove(Source() / "06151235.png");
    fs::remove(Dest() / "06151235.png");
    fs::remove(dir_ / "decoder.log");

    const TRun run = Run(c.args);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(test::ReadFile(dir_ / "decoder.log"), (Source() / "06151235.wav").string() + " " +
                                                        (c.images / "06151235.png").string() +
                                                        " N C1 H G1.5 F11022 2HLS M:NOAA14\n");
    EXPECT_TRUE(fs::exists(c.images / "06151235.png"));
    EXPECT_EQ(Store().ReadString(kProgramKey, "DestPath"), c.stored_dest);
  }
}

// Stored folders are checked before the run as the command line's are: a stored destination
// that is gone would otherwise fail every recording and still end with status 0.
TEST_F(BatchCommand, AStoredFolderThatIsNotThereStopsTheRunBeforeItStarts) {
  Register(true);
  Record("06151235.wav", synth::TSynthClass::NOAA);
  // One folder is missing in each round and the other exists, so the message has to name the right
  // one of the two.
  for (const auto& [source, dest, named] :
       {std::tuple{Source().string(), (dir_ / "gone").string(), "destination"},
        std::tuple{(dir_ / "gone").string(), Dest().string(), "source"}}) {
    {
      settings::RegistryStore store = Store();
      store.WriteString(kProgramKey, "SourcePath", source);
      store.WriteString(kProgramKey, "DestPath", dest);
    }
    const TRun run = Run({});
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr(std::string("the stored ") + named + " folder '" +
                                   (dir_ / "gone").string() + "' is not a folder"));
    // Neither round may start the decoder, so the log is absent after both.
    EXPECT_FALSE(fs::exists(dir_ / "decoder.log"));
    EXPECT_EQ(Store().ReadString(kProgramKey, "DestPath"), dest);  // left as it was
  }
}

// What would make a cron job decode nothing is said before the run, each on its own line.
TEST_F(BatchCommand, WarningsForWhatWouldMakeTheRunDecodeNothing) {
  const fs::path pass_list = Results() / "PassList.txt";
  const std::string list_text = test::ReadFile(pass_list);
  // Arrange spoils one thing in a complete set-up, and runs after the loop has restored that
  // set-up; Warning is the text expected for it.
  const struct {
    const char* Name;
    std::function<void()> Arrange;
    std::string Warning;
  } cases[] = {
      {"no pass list", [&] { fs::remove(pass_list); },
       "warning: there is no pass list " + pass_list.string() +
           ": every recording will be skipped as not in the pass list"},
      {"empty pass list", [&] { test::WriteFile(pass_list, "\r\n"); },
       "warning: the pass list " + pass_list.string() + " holds no passes"},
      {"a folder for the pass list",
       [&] {
         fs::remove(pass_list);
         fs::create_directory(pass_list);
       },
       "warning: the pass list " + pass_list.string() + " cannot be read (a folder)"},
      {"no results folder of the tracker",
       [&] {
         Store().WriteString("\\Software\\Quenmoor\\Orbelin", "ResultsPath", (dir_ / "gone").string() + "/");
       },
       "warning: the tracker's results folder " + (dir_ / "gone").string() + "/ does not exist"},
      {"a stale tracker with overlays on",
       [&] {
         Store().WriteString(settings::kAppPathsKey, "Orbelin", (dir_ / "old" / "orbelin").string());
         Store().WriteDword(kProgramKey, "GenerateOverlay", 1);
       },
       "warning: the registered tracker " + (dir_ / "old" / "orbelin").string() + " cannot be run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // An earlier case may have left a folder, a changed file or nothing under this name;
    // remove_all copes with all three.
    fs::remove_all(pass_list);
    test::WriteFile(pass_list, list_text);
    // Dropping the whole settings file keeps a stale tracker path or results folder from reaching
    // the next case. Register has to follow this and precede Arrange, which overwrites some of
    // what it wrote.
    fs::remove(dir_ / "registry.reg");
    Register(true);
    Store().WriteString(kProgramKey, "SourcePath", Source().string());
    c.Arrange();
    const TRun run = Run({});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_THAT(run.Err, HasSubstr("pellmark --batch: " + c.Warning));
    // Exactly one warning, even where one cause has two effects: with the tracker's results folder
    // gone, the pass list kept in it cannot be found either, yet only the folder is reported.
    EXPECT_THAT(test::SplitLines(run.Err), ::testing::Contains(HasSubstr("warning")).Times(1)) << run.Err;
  }
}

// Headless, the player's refusal is one line per file naming it; names of other recorders get
// a pointer to the import; the summary counts every reason.
TEST_F(BatchCommand, SkippedFilesAreSummedUpByReason) {
  Register(true);
  test::WavFormat float_format;
  // Format tag 3 is IEEE floating point in a WAV header, so this is a well-formed file that is not
  // PCM.
  float_format.FormatTag = 3;
  float_format.BitsPerSample = 32;
  const fs::path not_pcm =
      test::WriteFile(Source() / "06151235.wav", test::PcmWav(float_format, std::string(1400000, '\0')));
  // The three files fail at different checks. This one is large enough but its name does not begin
  // with a month, the next has a good name but only 5 bytes, and the float file passes both and
  // ends as an unknown type.
  test::WriteFile(Source() / "gqrx_20240615_123300_137100000.wav", std::string(1400000, 'x'));
  test::WriteFile(Source() / "06151240.wav", "short");
  const TRun run = Run({"--source", Source().string(), "--dest", Dest().string()});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_THAT(test::SplitLines(run.Err),
              ::testing::Contains("File is not a PCM file: " + not_pcm.string()).Times(1));
  EXPECT_THAT(run.Err,
              HasSubstr("pellmark --batch: 0 decoded, 0 already done, 3 skipped (1 invalid month, 1 too "
                        "small, 1 unknown type), 0 failed; the run took "));
  EXPECT_THAT(run.Err, HasSubstr("'pellmark import' brings them into this form"));
}

// The tracker's own list after predictions in two years: it runs from 31 December 2024 to
// 1 March 2025, so its first day lies after its last. Each recording is vetted and matched by
// its own year's lines (its year here is its file's time): December's pass over New Year and
// March's are decoded, and a December recording of 2025, a year with no December lines, is not.
TEST_F(BatchCommand, ADatedListOverTwoYearsFromTheTrackerMatchesEachRecordingInItsYear) {
  Register(true);
  fs::remove(Results() / "PassList.txt");
  const std::string line2 = "2 33591  99.1900 110.3000 0013500 180.5000 179.6000 14.12800000779001";
  test::WriteFile(dir_ / "weather.txt",
                  "NOAA 19\n1 33591U 09005A   24366.50000000  .00000120  00000-0  88000-4 0  9994\n" + line2 +
                      "\nNOAA 19\n1 33591U 09005A   25060.50000000  .00000120  00000-0  88000-4 0  9996\n" +
                      line2 + "\n");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--station", "40.7", "-74.0", "10", "--min-elevation", "5"},
                                             {"--tle", (dir_ / "weather.txt").string()},
                                             {"--predict", "--from", "2024-12-31", "--days", "2"},
                                             {"--predict", "--from", "2025-03-01", "--days", "1"}}) {
    std::vector<std::string> command{ORBELIN_EXE};
    command.insert(command.end(), args.begin(), args.end());
    const test::TProcessRun tracker = test::RunProcess({command, env_, {}});
    ASSERT_EQ(tracker.ExitCode, 0) << args[0] << ": " << tracker.Err;
  }
  const std::vector<std::string> lines = test::SplitLines(test::ReadFile(Results() / "PassList.txt"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().substr(0, 8), "20241231");
  EXPECT_EQ(lines.back().substr(0, 8), "20250301");
  // A recording begins at the minute a NOAA 19 pass of that day begins.
  const auto minute_of_pass = [&](const std::string& date) {
    for (const std::string& line : lines) {
      if (line.rfind(date, 0) == 0 && line.find("NOAA 19") != std::string::npos) return line.substr(4, 8);
    }
    ADD_FAILURE() << "no NOAA 19 pass on " << date;
    return std::string("00000000");
  };
  const std::string december = minute_of_pass("20241231"), march = minute_of_pass("20250301");
  const auto record = [&](const std::string& name, int year) {
    const std::string path = Record(name, synth::TSynthClass::NOAA);
    struct tm written {};
    written.tm_year = year - 1900;
    written.tm_mon = std::stoi(name.substr(0, 2)) - 1;
    written.tm_mday = std::stoi(name.substr(2, 2));
    written.tm_hour = 23;
    const struct timeval times[2] = {{::timegm(&written), 0}, {::timegm(&written), 0}};
    EXPECT_EQ(::utimes(path.c_str(), times), 0);
    return path;
  };
  const std::string in_2024 = record(december + " a.wav", 2024);
  const std::string in_2025 = record(march + ".wav", 2025);
  const std::string december_2025 = record(december + " b.wav", 2025);

  const TRun run = Run({"--source", Source().string(), "--dest", Dest().string()});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_THAT(run.Out, Contains(HasSubstr("  Pass details found: " + december + ", NOAA 19, ")));
  EXPECT_THAT(run.Out, Contains(HasSubstr("  Pass details found: " + march + ", NOAA 19, ")));
  const std::string decoded = test::ReadFile(dir_ / "decoder.log");
  EXPECT_THAT(decoded, HasSubstr(in_2024 + " " + (Dest() / (december + " a.png")).string()));
  EXPECT_THAT(decoded, HasSubstr(in_2025 + " " + (Dest() / (march + ".png")).string()));
  EXPECT_THAT(decoded, Not(HasSubstr(december_2025)));
  EXPECT_THAT(run.Out, Contains("Not in pass list:  " + december_2025));
  EXPECT_THAT(run.Out, Not(Contains("Not in pass list:  " + in_2024)));
  EXPECT_THAT(run.Err, HasSubstr("2 decoded, 0 already done, 1 skipped (1 not in pass list)"));
}

// A decoder registered where it no longer is: warned about before the run, and every
// recording it should have decoded fails, so cron sees status 3.
TEST_F(BatchCommand, AStaleDecoderPathWarnsAndEndsInStatus3) {
  Register(true);
  const std::string gone = (dir_ / "old" / "dunmerrow").string();
  // Replaces the working path that Register has just written.
  Store().WriteString(settings::kAppPathsKey, "Dunmerrow", gone);
  Record("06151235.wav", synth::TSynthClass::NOAA);
  Record("06151410.wav", synth::TSynthClass::Meteor);
  const TRun run = Run({"--source", Source().string(), "--dest", Dest().string()});
  // Status 3 tells failures from skips: a run that only skips files ends with 0.
  EXPECT_EQ(run.Status, 3) << run.Err;
  EXPECT_THAT(run.Err, HasSubstr("pellmark --batch: warning: the registered decoder " + gone +
                                 " cannot be run (No such file or directory): run 'dunmerrow --register'"));
  EXPECT_THAT(run.Err, HasSubstr("[1/2] 06151235.wav  NOAA  06151230 NOAA 14  not decoded: "));
  // Both recordings are counted, so a decoder that cannot be started does not end the run at the
  // first one.
  EXPECT_THAT(run.Err,
              HasSubstr("pellmark --batch: 0 decoded, 0 already done, 0 skipped, 2 failed (2 decoder "
                        "could not be started); the run took "));
}

// What decides the status when several things went wrong: a run stopped by an error (a
// decoder lock held elsewhere for the run's whole allowance) after a recording failed is an
// error, not a failed recording; lost settings make any run that went through an error; a
// signal wins over everything.
TEST(BatchExitStatus, AnErrorOrASignalIsNeverHiddenByFailedRecordings) {
  using namespace exitstatus;
  const struct {
    TBatchEnd end;
    int status;
  } cases[] = {
      {{kOk, 0, false, 0}, kOk},
      {{kOk, 2, false, 0}, kFailed},
      {{kError, 2, false, 0}, kError},
      {{kError, 0, false, 0}, kError},
      {{kUsage, 0, false, 0}, kUsage},
      {{kOk, 0, true, 0}, kError},
      {{kOk, 2, true, 0}, kError},
      {{kError, 2, true, 0}, kError},
      {{kUsage, 0, true, 0}, kUsage},
      {{kError, 2, true, kTerminated}, kTerminated},
      {{kOk, 0, false, kInterrupted}, kInterrupted},
      {{kOk, 1, false, kInterrupted}, kInterrupted},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BatchExitStatus(c.end), c.status)
        << "status " << c.end.Status << ", " << c.end.Failed << " failed, settings lost "
        << c.end.SettingsLost << ", signal " << c.end.SignalStatus;
  }
}

TEST_F(BatchCommand, BadArgumentsAreStatus2AndHelpDocumentsTheOptions) {
  Register(true);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--frobnicate"},
        {"--source"},
        {"--source", (dir_ / "nowhere").string()},
        {"--source", Source().string(), "--dest", (dir_ / "nowhere").string()},
        {"--pass-list", (dir_ / "nowhere.txt").string()},
        {"--products", "thermal,colour,frost"},
        {"--products", ","},
        {}}) {
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 2) << ::testing::PrintToString(args);
    EXPECT_THAT(run.Err, HasSubstr("pellmark --batch: ")) << ::testing::PrintToString(args);
  }
  EXPECT_THAT(Run({"--products", "thermal,colour,frost"}).Err,
              HasSubstr("--products: 'frost' is not a product; the known ones are channel-a, channel-b, eq, "
                        "thermal, temperature, colour, mcir, channels, all, none"));
  const TRun help = Run({"--help"});
  EXPECT_EQ(help.Status, 0);
  std::string text;
  for (const std::string& line : help.Out) text += line + "\n";
  for (const char* word :
       {"--source DIR", "--dest DIR", "--pass-list FILE", "--products LIST", "--redo", "SIGINT", "SIGTERM",
        "[n/N]", "summary", "Exit status", "130", " Files found ", " Processing log ", " Files skipped "}) {
    EXPECT_THAT(text, HasSubstr(word));
  }
}

}  // namespace
}  // namespace pellmark::app
