// A stand-in for the decoder, started by the controller with one argument
// "recording output parameters". It appends that argument to $PELLMARK_FAKE_DECODER_LOG (or
// "argc=N" when it got another number of arguments) and then behaves as
// $PELLMARK_FAKE_DECODER_MODE says:
//   normal (or unset)  takes the decoder lock, holds it $PELLMARK_FAKE_DECODER_HOLD_MS
//                      (default 150), writes the output image, exits; with
//                      $PELLMARK_FAKE_DECODER_SEEN set it holds the lock instead until that
//                      file has one line more than when it started (at most 60 s): the
//                      test adds one when the controller shows it has seen the decoder running
//   never-start        exits at once, without the lock, as a decoder that failed to start
//   lockless           exits at once with status 0, without the lock, writing nothing: a
//                      decoder that never signals, so its end alone tells nothing
//   lockless-hang      never takes the lock and writes nothing; ends with status 0 once the
//                      file $PELLMARK_FAKE_DECODER_RELEASE exists (at most 60 s)
//   crash              takes the lock, holds it as normal and aborts with it, writing nothing
//   overrun            takes the lock and holds it until the file $PELLMARK_FAKE_DECODER_RELEASE
//                      exists (at most 60 s), then writes the image
//   silent             takes the lock, holds it as normal, exits without writing anything
// Each run first appends its process id to $PELLMARK_FAKE_DECODER_PIDS, so a test can wait
// for that process's end rather than for a time.
// Every run, however it ends (but for a crash, just before it), appends "ended" to
// $PELLMARK_FAKE_DECODER_ENDED after its lock is gone, so a test can wait for all it started.
// The output is found as the real decoder finds it: after the recording's path and a blank,
// the text up to "/" + the recording's base name + ".png", ".jpg" or (for a bitmap) nothing,
// followed by a blank or the end.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "DoubleSupport.hpp"
#include "platform/DecoderLock.hpp"
#include "platform/FileOps.hpp"
#include "platform/WholeFile.hpp"

namespace {

using namespace pellmark::test::doubles;

std::optional<std::string> OutputName(std::string_view text) {
  for (size_t end = text.find(' '); end != std::string_view::npos; end = text.find(' ', end + 1)) {
    const std::string_view recording = text.substr(0, end);
    const size_t slash = recording.rfind('/');
    const std::string_view name = recording.substr(slash == std::string_view::npos ? 0 : slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) continue;
    const std::string base = "/" + std::string(name.substr(0, dot));
    const bool bitmap = name.substr(dot) == ".bmp";
    const std::string_view rest = text.substr(end + 1);
    for (std::string_view extension : {".png", ".jpg", ""}) {
      if (extension.empty() != bitmap) continue;
      const std::string tail = base + std::string(extension);
      for (size_t at = rest.find(tail); at != std::string_view::npos; at = rest.find(tail, at + 1)) {
        const size_t after = at + tail.size();
        if (after == rest.size() || rest[after] == ' ') return std::string(rest.substr(0, after));
      }
    }
  }
  return std::nullopt;
}

size_t LineCount(const std::string& path) {
  const pellmark::platform::TWholeFile file = pellmark::platform::ReadWholeFile(path);
  return static_cast<size_t>(std::count(file.Bytes.begin(), file.Bytes.end(), '\n'));
}

void NoteTheEnd() { AppendToLog("PELLMARK_FAKE_DECODER_ENDED", "ended"); }

struct TEndNote {
  ~TEndNote() { NoteTheEnd(); }
};

}  // namespace

int main(int argc, char** argv) {
  const TEndNote end_note;  // made before the lock, so it goes after it
  AppendToLog("PELLMARK_FAKE_DECODER_PIDS", std::to_string(::getpid()));
  if (argc != 2) {
    AppendToLog("PELLMARK_FAKE_DECODER_LOG", "argc=" + std::to_string(argc));
    return 2;
  }
  const std::string command = argv[1];
  AppendToLog("PELLMARK_FAKE_DECODER_LOG", command);
  const std::string mode = Env("PELLMARK_FAKE_DECODER_MODE", "normal");
  if (mode == "never-start") return 1;
  if (mode == "lockless") return 0;
  if (mode == "lockless-hang") {
    const std::string release = Env("PELLMARK_FAKE_DECODER_RELEASE");
    for (int waited = 0; waited < 60000 && !pellmark::platform::FileExists(release); waited += 10)
      SleepMs(10);
    return 0;
  }

  // Counted before the lock is taken: the line for this run can only come once it is held (a
  // count taken after the lock could already hold it), and every earlier run's line came
  // before this run was started.
  const std::string seen = Env("PELLMARK_FAKE_DECODER_SEEN");
  const size_t lines_before = seen.empty() ? 0 : LineCount(seen);
  pellmark::platform::TDecoderLock lock = pellmark::platform::TakeDecoderLock();
  if (mode == "overrun") {
    const std::string release = Env("PELLMARK_FAKE_DECODER_RELEASE");
    for (int waited = 0; waited < 60000 && !pellmark::platform::FileExists(release); waited += 10)
      SleepMs(10);
  } else if (!seen.empty()) {
    for (int waited = 0; waited < 60000 && LineCount(seen) <= lines_before; waited += 10) SleepMs(10);
  } else {
    SleepMs(EnvMs("PELLMARK_FAKE_DECODER_HOLD_MS", 150));
  }
  if (mode == "crash") {
    const rlimit no_core{0, 0};  // a crash on purpose leaves no core file behind
    ::setrlimit(RLIMIT_CORE, &no_core);
    NoteTheEnd();
    std::abort();
  }
  if (mode == "silent") return 0;
  const std::optional<std::string> output = OutputName(command);
  if (!output || !WriteWhole(*output, "image of " + command + "\n")) return 1;
  return 0;
}
