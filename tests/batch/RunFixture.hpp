#pragma once
// A controller core set up for whole runs on real folders: the companion doubles registered
// as Dunmerrow and Orbelin (real processes, started by the real launcher), the decoder lock
// in a private runtime folder, a source folder whose name holds a blank, a destination
// folder, and a sleeper that shortens every wait by a scale while keeping the counts, noting
// for each requested sleep which wait it belongs to.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CoreFixture.hpp"
#include "analysis/SatelliteClasses.hpp"
#include "synth/SynthClass.hpp"

namespace pellmark::batch::test {

// The wait a sleep belongs to, told by what the window shows while it sleeps.
enum class TWait { Start, Run, Overlay, Pause, Other };

class TPhaseSleep : public platform::ISleep {
 public:
  explicit TPhaseSleep(const TMemoryView& view) : view_(view) {}
  void Sleep(int32_t ms) override;
  void SetScale(double scale) { scaled_ = platform::TSleeper(scale); }
  // The waits as "start x3", "run x12", ... one entry per run of equal waits and step sizes.
  std::vector<std::string> Summary() const;
  // Sleeps of one wait, all recordings together.
  int Count(TWait wait) const;
  void Clear() { sleeps_.clear(); }
  std::string tracker_path;
  // Gets a line each time the run passes from the start wait to the run wait: it has seen the
  // decoder take its lock, and the fake decoder may let it go.
  std::filesystem::path seen;
  // Files the doubles append their process ids to, one line per start. With one set, a step of
  // the start or run wait (or of the overlay wait) lasts until what the run polls for has come:
  // the decoder took its lock or ended, it let the lock go, the tracker ended. The outcome then
  // does not hang on how fast a loaded machine starts and ends processes; empty, for a double
  // told to hang, the step is only shortened.
  std::filesystem::path decoder_pids;
  std::filesystem::path tracker_pids;

 private:
  void AwaitTheEvent(TWait wait, bool new_wait);

  const TMemoryView& view_;
  platform::TSleeper scaled_{0.01};
  std::vector<std::pair<TWait, int32_t>> sleeps_;
  TWait last_wait_ = TWait::Other;
  std::string last_caption_;
  // Starts seen so far in this test, which is the line of the newest double's id.
  size_t decoder_starts_ = 0;
  size_t tracker_starts_ = 0;
};

class RunTest : public CoreTest {
 protected:
  RunTest();
  ~RunTest() override;

  // The doubles in the store, the results folder with a pass list of these lines, a new core
  // with the run's services (the real analyser unless analyse_ is set) and FormCreate run;
  // then SourcePath and DestPath point to Source() and Dest().
  TMainCore& StartRun(const std::vector<std::string>& pass_lines);

  // "<source>/name"; the folder name holds a blank.
  std::string Source() const { return (dir_ / "wav in").string(); }
  std::string Dest() const { return (dir_ / "images").string(); }
  std::string InSource(const std::string& name) const { return Source() + "/" + name; }
  std::string InDest(const std::string& name) const { return Dest() + "/" + name; }
  std::string InResults(const std::string& name) const { return Results() + name; }

  // A synthesised recording of the class, 60 s at 11025 Hz (1323044 bytes): one minute long.
  std::string WriteRecording(const std::string& name, synth::TSynthClass c);
  // The whole runs' folder: a recording of each decoded class, one of noise, one at the wrong
  // sample rate and a NOAA recording no pass covers; the paths in the order the run finds them.
  struct TMixedFolder {
    std::string Noaa, Meteor, Sich, Noise, WrongRate, Late;
  };
  TMixedFolder WriteMixedFolder();
  // A file of that many bytes whose content no one reads (analyser stand-ins, bitmaps).
  std::string WriteBlank(const std::string& name, size_t bytes);

  // A stand-in analyser: each file name gets the results for 0.5, 0.4 and 0.6 in turn
  // (scUnknown past the end); a name not listed throws. Calls are noted in analysed_, which
  // starts empty again here.
  void FakeAnalyser(std::map<std::string, std::vector<analysis::TSatelliteClass>> results);

  // What the doubles were asked: the decoder's argument per start, the tracker's
  // "<pass id>|<working folder>".
  std::vector<std::string> DecoderCalls() const;
  std::vector<std::string> TrackerCalls() const;
  // Decoder and tracker behaviour for the next starts (the doubles read the environment).
  void SetDecoderMode(const std::string& mode, std::optional<int> hold_ms = std::nullopt);
  void SetTrackerMode(const std::string& mode);
  // Lets an overrunning decoder (and a hanging tracker) go and waits until no decoder holds
  // the lock.
  void ReleaseDecoder();
  void WaitForNoDecoder();
  // Tells the sleeper which doubles it may wait for (see TPhaseSleep::decoder_pids).
  void AwaitTheDoubles();

  TPhaseSleep phase_sleep_{view_};
  std::string decoder_mode_ = "normal";
  std::string tracker_mode_ = "normal";
  std::string decoder_path_ = PELLMARK_FAKE_DECODER;  // registered as Dunmerrow
  std::string tracker_path_ = PELLMARK_FAKE_TRACKER;  // registered as Orbelin
  TAnalyseFileFunction analyse_;
  std::vector<std::string> analysed_;  // "name@position"
  pellmark::test::ScopedEnv double_env_;
};

}  // namespace pellmark::batch::test
