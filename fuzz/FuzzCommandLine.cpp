// The command-line parsers of `pellmark --batch` and `pellmark analyse` on arbitrary words
// (the input split at NUL bytes; the first byte picks the command). The settings store is a
// scratch file without companions, so start-up ends every batch run before it scans anything;
// analyse looks for its files in a scratch folder holding one short recording, and '/' in its
// words becomes '_' so no other file of the machine is read. Any words must end in a status of the table
// (0, 1, 2, 3) with a message, never a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.hpp"
#include "app/AnalyseCommand.hpp"
#include "app/BatchCommand.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& folder = pellmark::fuzz::ScratchFolder();
  setenv("QUENMOOR_REGISTRY", (folder + "/registry.reg").c_str(), 1);
  setenv("QUENMOOR_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
  // A recording too short for the analyser: its refusal is part of what is parsed.
  std::ofstream(folder + "/a.wav", std::ios::binary) << std::string(
      "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x11\x2b\0\0"
      "\x22\x56\0\0\x02\0\x10\0data\0\0\0\0",
      44);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const bool batch = (data[0] & 1) != 0;
  std::vector<std::string> words = pellmark::fuzz::SplitWords(data + 1, size - 1, !batch);
  if (!batch) {
    // Files are looked for in the scratch folder only (the working folder stays, for the
    // fuzzer's own files).
    for (size_t i = 0; i < words.size(); ++i) {
      const bool value = i > 0 && words[i - 1] == "--position";
      if (!value && !words[i].empty() && words[i][0] != '-')
        words[i] = pellmark::fuzz::ScratchFolder() + "/" + words[i];
    }
  }
  const std::vector<std::string_view> args(words.begin(), words.end());
  std::ostringstream out, err;
  const int status = batch ? pellmark::app::RunBatchCommand(args, out, err, false)
                           : pellmark::app::RunAnalyseCommand(args, out, err);
  if (status < 0 || status > 3) __builtin_trap();
  if (status != 0 && err.str().empty()) __builtin_trap();
  pellmark::fuzz::CheckDescriptors();
  return 0;
}
