// The naming and discovery rules on arbitrary file names: the path splitters, the
// destination and already-done names, the output image name, the skip rules of discovery,
// and the folder scanner's masks on a real file of that name. Input: 8 bytes of size, the
// first and last day of the pass list (4 bytes each), then the path.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzSupport.hpp"
#include "batch/BatchRun.hpp"
#include "batch/DecoderJob.hpp"
#include "batch/Discovery.hpp"
#include "batch/FileNames.hpp"
#include "scan/TreeScan.hpp"

namespace {

using namespace pellmark;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool EndsWithNoCase(std::string_view name, std::string_view tail) {
  if (name.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    const char c = name[name.size() - tail.size() + i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != tail[i]) return false;
  }
  return true;
}

// The scanner on a folder holding one file of this name: it reports at most that file, and
// only when a mask matches.
void ScanOneFile(std::string_view name) {
  if (name.empty() || name.size() > 200 || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return;
  }
  const std::string folder = fuzz::ScratchFolder() + "/scan";
  ::mkdir(folder.c_str(), 0700);
  const std::string path = folder + "/" + std::string(name);
  { std::ofstream(path, std::ios::binary) << "x"; }
  scan::TTreeScanner scanner;
  scanner.SetRecursive(false);
  scanner.SetFileMaskCommaText("*.wav,*.bmp");
  scanner.SetInitialDirectory(folder);
  int found = 0;
  scanner.SetOnFileFound([&](scan::TTreeScanner& sender) {
    ++found;
    Check(sender.FileFound() == path && sender.FileSize() == 1);
  });
  scanner.Execute();
  Check(found <= 1);
  if (found == 1) Check(EndsWithNoCase(name, ".wav") || EndsWithNoCase(name, ".bmp"));
  ::unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  int64_t bytes = 0;
  std::memcpy(&bytes, data, sizeof bytes);
  const std::string first_day(reinterpret_cast<const char*>(data) + 8, 4);
  const std::string last_day(reinterpret_cast<const char*>(data) + 12, 4);
  const std::string_view path(reinterpret_cast<const char*>(data) + 16, size - 16);

  const std::string_view folder = batch::ExtractFilePath(path), name = batch::ExtractFileName(path);
  Check(std::string(folder) + std::string(name) == path);
  Check(name.find('/') == std::string_view::npos);
  const std::string_view extension = batch::ExtractFileExt(path), base = batch::BaseName(path);
  Check(std::string(base) + std::string(extension) == name);

  const std::string destination = batch::DestinationName(path, "/img");
  Check(destination == "/img/" + std::string(name));
  const std::string changed = batch::ChangeFileExt(path, ".png");
  Check(batch::ExtractFileExt(changed) == ".png" || name.empty() || changed.ends_with("/.png"));
  (void)batch::AlreadyDoneStem(path, "/img");
  for (analysis::TSatelliteClass c : {analysis::scNOAA, analysis::scMeteor}) {
    const std::string output = batch::OutputImageName(path, c, batch::IsBitmapRecording(path), "/img");
    Check(output.rfind("/img/", 0) == 0);
  }

  const std::optional<std::string> skipped = batch::DiscoverySkipLine(path, bytes, first_day, last_day);
  if (skipped) Check(skipped->ends_with(std::string(path)));
  Check(!batch::CandidateSortKey(bytes, false).empty());

  // Comma text of masks reads back as masks, whatever it holds.
  scan::TTreeScanner masks;
  masks.SetFileMaskCommaText(path);
  (void)masks.FileMaskCommaText();

  ScanOneFile(name);
  fuzz::CheckDescriptors();
  return 0;
}
