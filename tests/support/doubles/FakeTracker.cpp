// A stand-in for the tracker, started by the controller with a pass id as its one argument
// and the results folder as its working folder. It appends "<argument>|<working folder>" to
// $PELLMARK_FAKE_TRACKER_LOG, and unless $PELLMARK_FAKE_TRACKER_MODE says otherwise writes
// <TimeKey>ovl.txt, <TimeKey>pass.dat and last <TimeKey>ovl.bmp in its working folder, the
// time key being the pass id's first 8 characters. Modes: "silent" exits at once writing
// nothing; "hang" writes nothing and stays until the file $PELLMARK_FAKE_TRACKER_RELEASE
// exists (at most 60 s). Each run first appends its process id to $PELLMARK_FAKE_TRACKER_PIDS.
#include <unistd.h>

#include <string>

#include "DoubleSupport.hpp"

int main(int argc, char** argv) {
  using namespace pellmark::test::doubles;
  AppendToLog("PELLMARK_FAKE_TRACKER_PIDS", std::to_string(::getpid()));
  char folder[4096] = "";
  if (::getcwd(folder, sizeof folder) == nullptr) folder[0] = '\0';
  if (argc != 2) {
    AppendToLog("PELLMARK_FAKE_TRACKER_LOG", "argc=" + std::to_string(argc) + "|" + folder);
    return 2;
  }
  const std::string pass_id = argv[1];
  AppendToLog("PELLMARK_FAKE_TRACKER_LOG", pass_id + "|" + folder);
  const std::string mode = Env("PELLMARK_FAKE_TRACKER_MODE");
  if (mode == "silent") return 0;
  if (mode == "hang") {
    const std::string release = Env("PELLMARK_FAKE_TRACKER_RELEASE");
    for (int waited = 0; waited < 60000 && ::access(release.c_str(), F_OK) != 0; waited += 10) SleepMs(10);
    return 0;
  }
  const std::string key = pass_id.substr(0, 8);
  const std::string text = "overlay of pass " + pass_id + "\n";
  // The image last: the controller waits for it and then takes the others with it.
  const bool ok = WriteWhole(key + "ovl.txt", text) && WriteWhole(key + "pass.dat", text) &&
                  WriteWhole(key + "ovl.bmp", text);
  return ok ? 0 : 1;
}
