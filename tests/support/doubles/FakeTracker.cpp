// A stand-in for the tracker, started by the controller with a pass id as its one argument
// and the results folder as its working folder. It appends "<argument>|<working folder>" to
// $PELLMARK_FAKE_TRACKER_LOG, and unless $PELLMARK_FAKE_TRACKER_MODE is "silent" writes
// <TimeKey>ovl.txt, <TimeKey>pass.dat and last <TimeKey>ovl.bmp in its working folder, the
// time key being the pass id's first 8 characters.
#include <unistd.h>

#include <string>

#include "DoubleSupport.hpp"

int main(int argc, char** argv) {
  using namespace pellmark::test::doubles;
  char folder[4096] = "";
  if (::getcwd(folder, sizeof folder) == nullptr) folder[0] = '\0';
  if (argc != 2) {
    AppendToLog("PELLMARK_FAKE_TRACKER_LOG", "argc=" + std::to_string(argc) + "|" + folder);
    return 2;
  }
  const std::string pass_id = argv[1];
  AppendToLog("PELLMARK_FAKE_TRACKER_LOG", pass_id + "|" + folder);
  if (Env("PELLMARK_FAKE_TRACKER_MODE") == "silent") return 0;
  const std::string key = pass_id.substr(0, 8);
  const std::string text = "overlay of pass " + pass_id + "\n";
  // The image last: the controller waits for it and then takes the others with it.
  const bool ok = WriteWhole(key + "ovl.txt", text) && WriteWhole(key + "pass.dat", text) &&
                  WriteWhole(key + "ovl.bmp", text);
  return ok ? 0 : 1;
}
