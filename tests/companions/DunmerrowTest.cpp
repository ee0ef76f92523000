// The decoder as Pellmark runs it: the built program, synthetic recordings, the images it
// leaves behind, and the decoder lock around it all.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "companions/CompanionSupport.hpp"
#include "platform/DecoderLock.hpp"
#include "support/TempDir.hpp"
#include "support/WaitUntil.hpp"
#include "synth/Wave.hpp"

namespace pellmark::test {
namespace {

namespace fs = std::filesystem;
using synth::TSynthClass;
using synth::TSynthOptions;

constexpr int kImageA = 86, kImageB = 1126, kImageWords = 909;
// Where SyncAColumn finds the 1040 Hz cycles when column 0 is the first word of sync A.
constexpr int kSyncCyclesColumn = 4;

class Dunmerrow : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUENMOOR_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    ::setenv("QUENMOOR_REGISTRY", (dir_ / "registry.reg").c_str(), 1);
  }

  // Rows that do not have sync A's cycles where every line should.
  static int MisalignedRows(const TGrey& image) {
    int bad = 0;
    for (int y = 0; y < image.Height; ++y) bad += SyncAColumn(image.Row(y), image.Width) != kSyncCyclesColumn;
    return bad;
  }

  static bool WaitUntil(const std::function<bool()>& condition) {
    return pellmark::test::WaitUntil(condition, std::chrono::seconds(5));
  }

  TempDir dir_;
};

// A picture with smooth shading, sharp-edged blocks and fine stripes, one row per line.
TGrey TestPicture(int rows) {
  TGrey p{kImageWords, rows, std::vector<uint8_t>(static_cast<size_t>(kImageWords) * rows)};
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < kImageWords; ++x) {
      double v = 0.5 + 0.3 * std::sin(2 * M_PI * x / 97.0) * std::cos(2 * M_PI * y / 53.0);
      if ((x / 120 + y / 40) % 3 == 0) v += 0.2;
      if (x > 600 && x < 700 && (x / 4) % 2 == 0) v = 0.05;
      p.Pixels[static_cast<size_t>(y) * kImageWords + x] =
          static_cast<uint8_t>(std::lround(255 * std::clamp(v, 0.0, 1.0)));
    }
  }
  return p;
}

// The best correlation of a decoded channel with the picture over small row offsets (the
// first decoded line may be the recording's first or second).
double ChannelCorrelation(const TGrey& decoded, int first_column, const TGrey& picture) {
  double best = -1;
  for (int offset = -1; offset <= 2; ++offset) {
    std::vector<double> a, b;
    for (int y = 2; y + 2 < decoded.Height; ++y) {
      const int row = y + offset;
      if (row < 0 || row >= picture.Height) continue;
      for (int x = 0; x < kImageWords; ++x) {
        a.push_back(decoded.Row(y)[first_column + x]);
        b.push_back(picture.Row(row)[x]);
      }
    }
    best = std::max(best, Correlation(a, b));
  }
  return best;
}

TEST_F(Dunmerrow, DecodesANoaaPassWithBlanksInBothPathsToAnAlignedPicture) {
  const TGrey picture = TestPicture(240);
  WritePng(dir_ / "picture.png", picture);
  const synth::TPicture loaded = synth::LoadPicture(dir_ / "picture.png");
  TSynthOptions options;
  options.Duration = 120;
  options.Picture = &loaded;
  options.ChannelB = synth::TChannelB::Same;
  fs::create_directories(dir_ / "my recs");
  fs::create_directories(dir_ / "my images");
  const fs::path recording = dir_ / "my recs" / "pass 1.wav", image = dir_ / "my images" / "pass 1.png";
  WriteRecording(recording, options);

  // As Pellmark starts it: one argument, unquoted, the default NOAA entry with G1.0.
  const TProgramRun run =
      RunDunmerrow({recording.string() + " " + image.string() + " S C1 H G1.0 F11025 2HLS M:NOAA14"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err.find("ignoring the parameter"), std::string::npos) << run.Err;  // its own defaults
  EXPECT_NE(run.Out.find("contrast from telemetry wedges"), std::string::npos) << run.Out;

  const TGrey decoded = ReadPng(image);
  EXPECT_EQ(decoded.Width, 2080);
  EXPECT_NEAR(decoded.Height, 239, 1);
  EXPECT_EQ(MisalignedRows(decoded), 0);
  // 30 dB of noise over the whole band: the picture comes back nearly as it went in.
  EXPECT_GT(ChannelCorrelation(decoded, kImageA, picture), 0.97);
  EXPECT_GT(ChannelCorrelation(decoded, kImageB, picture), 0.97);
  EXPECT_EQ(FolderNames(dir_ / "my images"), std::vector<std::string>{"pass 1.png"});
}

TEST_F(Dunmerrow, HoldsTheLineSyncThroughClockErrorAndLostSamples) {
  const struct {
    const char* Name;
    double ClockPpm;
    size_t LostSamples;
    const char* Parameters;
    int QuietSeconds = 0;  // noise alone before and after the pass, as before AOS and after LOS
  } cases[] = {
      {"fast clock", 100, 0, "S"},
      {"slow clock", -100, 0, "S"},
      // The true rate given: the drift is taken out before the line search.
      {"rate given", 100, 0, "S F11023.897"},
      {"lost samples", 0, 1000, "S"},
      {"lost and drifting", -100, 3, "S"},
      {"quiet ends", 100, 0, "S", 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSynthOptions options;
    options.Duration = 300;
    options.SnrDb = 15;
    options.ClockPpm = c.ClockPpm;
    synth::TRecording recording = synth::Synthesise(options);
    const size_t gap = recording.Samples.size() / 2;
    recording.Samples.erase(recording.Samples.begin() + gap, recording.Samples.begin() + gap + c.LostSamples);
    if (c.QuietSeconds > 0) {
      TSynthOptions quiet;
      quiet.Class = TSynthClass::Noise;
      quiet.Duration = c.QuietSeconds;
      std::vector<float> noise = synth::Synthesise(quiet).Samples;
      for (float& x : noise) x *= 0.1f;
      recording.Samples.insert(recording.Samples.begin(), noise.begin(), noise.end());
      recording.Samples.insert(recording.Samples.end(), noise.begin(), noise.end());
    }
    const fs::path wav = dir_ / "drift.wav", png = dir_ / "drift.png";
    synth::WriteWave(wav, recording);
    // The cases share one image name: each replaces the one before.
    const TProgramRun run = RunDunmerrow({"--overwrite", wav.string(), png.string(), c.Parameters});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    TGrey decoded = ReadPng(png);
    EXPECT_NEAR(decoded.Height, 600 + 4 * c.QuietSeconds, 2);
    // The pass's own lines, without the noise around it.
    const int quiet_rows = 2 * c.QuietSeconds + (c.QuietSeconds > 0 ? 2 : 0);
    decoded.Pixels.erase(decoded.Pixels.begin(), decoded.Pixels.begin() + quiet_rows * decoded.Width);
    decoded.Height -= 2 * quiet_rows;
    decoded.Pixels.resize(static_cast<size_t>(decoded.Height) * decoded.Width);
    // Only the line that holds the gap may be torn.
    EXPECT_LE(MisalignedRows(decoded), c.LostSamples > 0 ? 1 : 0);
  }
}

TEST_F(Dunmerrow, TurnsANorthboundPassHalfWayRound) {
  TSynthOptions options;
  options.Duration = 30;
  const fs::path wav = dir_ / "north.wav";
  WriteRecording(wav, options);
  ASSERT_EQ(RunDunmerrow({wav.string(), (dir_ / "s.png").string(), "S"}).ExitCode, 0);
  ASSERT_EQ(RunDunmerrow({wav.string() + " " + (dir_ / "north.png").string() + " N C1 G1.0"}).ExitCode, 0);
  const TGrey south = ReadPng(dir_ / "s.png"), north = ReadPng(dir_ / "north.png");
  ASSERT_EQ(north.Width, south.Width);
  ASSERT_EQ(north.Height, south.Height);
  for (int y = 0; y < south.Height; ++y) {
    for (int x = 0; x < south.Width; ++x) {
      ASSERT_EQ(north.Row(south.Height - 1 - y)[south.Width - 1 - x], south.Row(y)[x]) << x << "," << y;
    }
  }
}

// Bright and dark bars of uneven widths, the same on every row: aligned lines show them in
// the same columns.
TGrey Bars(int width, int rows) {
  TGrey p{width, rows, std::vector<uint8_t>(static_cast<size_t>(width) * rows)};
  uint32_t seed = 12345;
  uint8_t level = 40;
  for (int x = 0; x < width;) {
    seed = seed * 1103515245u + 12345u;
    const int bar = 8 + static_cast<int>((seed >> 16) % 33);
    for (int end = std::min(width, x + bar); x < end; ++x) {
      for (int y = 0; y < rows; ++y) p.Pixels[static_cast<size_t>(y) * width + x] = level;
    }
    level = level == 40 ? 215 : 40;
  }
  return p;
}

TEST_F(Dunmerrow, DecodesTheOtherClassesToAlignedJpegs) {
  WritePng(dir_ / "bars.png", Bars(1024, 8));
  const synth::TPicture bars = synth::LoadPicture(dir_ / "bars.png");
  const struct {
    TSynthClass Class;
    int Width;
    int Lines;
    int PictureFrom;  // the first column past the mark
  } cases[] = {{TSynthClass::Meteor, 2080, 120, 360}, {TSynthClass::Okean, 1040, 240, 230}};
  for (const auto& c : cases) {
    SCOPED_TRACE(synth::SynthClassKey(c.Class));
    TSynthOptions options;
    options.Class = c.Class;
    options.Duration = 60;
    options.ClockPpm = 100;
    options.Picture = &bars;
    const fs::path wav = dir_ / "other.wav", jpg = dir_ / "other.jpg";
    WriteRecording(wav, options);
    fs::remove(jpg);  // the case before's: the controller's form never replaces an image
    const TProgramRun run = RunDunmerrow({wav.string() + " " + jpg.string() + " S C1 H G1.4 B F11025"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    std::ifstream in(jpg, std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    EXPECT_EQ(static_cast<unsigned char>(magic[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(magic[1]), 0xD8);
    const TGrey decoded = ReadJpeg(jpg);
    EXPECT_EQ(decoded.Width, c.Width);
    EXPECT_NEAR(decoded.Height, c.Lines, 1);
    // Each row's bars match the mean row's best where they stand, not a column off.
    const int from = c.PictureFrom + 20, to = c.Width - 20, most = 10;
    std::vector<double> mean(static_cast<size_t>(c.Width));
    for (int y = 0; y < decoded.Height; ++y) {
      for (int x = 0; x < c.Width; ++x) mean[x] += decoded.Row(y)[x] / static_cast<double>(decoded.Height);
    }
    const std::vector<double> reference(mean.begin() + from, mean.begin() + to);
    for (int y = 0; y < decoded.Height; ++y) {
      int best_shift = 0;
      double best = -2;
      for (int shift = -most; shift <= most; ++shift) {
        const double r = Correlation(
            reference, std::vector<double>(decoded.Row(y) + from + shift, decoded.Row(y) + to + shift));
        if (r > best) best = r, best_shift = shift;
      }
      ASSERT_LE(std::abs(best_shift), 1) << "row " << y;
      ASSERT_GT(best, 0.9) << "row " << y;
    }
  }
}

TEST_F(Dunmerrow, LeavesNoImageForWhatItCannotDecode) {
  TSynthOptions noise;
  noise.Class = TSynthClass::Noise;
  noise.Duration = 20;
  TSynthOptions noaa;
  noaa.Duration = 20;
  const std::vector<uint8_t> good = synth::EncodeWave(synth::Synthesise(noaa));
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Message;
  } cases[] = {
      {"not a recording", "these are notes, not sound\n", "not a WAV file (no RIFF WAVE header)"},
      {"noise",
       [&] {
         const std::vector<uint8_t> b = synth::EncodeWave(synth::Synthesise(noise));
         return std::string(b.begin(), b.end());
       }(),
       "no NOAA line sync found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path wav = WriteFile(dir_ / "in" / "bad one.wav", c.Bytes);
    fs::create_directories(dir_ / "out");
    const TProgramRun run =
        RunDunmerrow({wav.string() + " " + (dir_ / "out" / "bad one.png").string() + " S"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "dunmerrow: " + wav.string() + ": " + run.Err.substr(run.Err.find(": ", 11) + 2));
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_TRUE(FolderNames(dir_ / "out").empty());
    EXPECT_FALSE(platform::DecoderRunning());
  }
}

// A recording that ends before its header says it does is decoded as far as it goes, with a
// warning that gives both lengths.
TEST_F(Dunmerrow, DecodesWhatACutOffRecordingHoldsAndSaysItWasCut) {
  TSynthOptions noaa;
  noaa.Duration = 40;
  const std::vector<uint8_t> wave = synth::EncodeWave(synth::Synthesise(noaa));
  const fs::path wav =
      WriteFile(dir_ / "in" / "cut.wav", std::string(wave.begin(), wave.begin() + 44 + 2 * 11025 * 25));
  fs::create_directories(dir_ / "out");
  const TProgramRun run = RunDunmerrow({wav.string() + " " + (dir_ / "out" / "cut.png").string() + " S"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_THAT(run.Err, ::testing::HasSubstr("dunmerrow: warning: " + wav.string() +
                                            ": truncated: its header says 40.0 s, the file holds 25.0 s; "
                                            "what is there was read"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "out" / "cut.png"));
}

// Run by hand the decoder is told the output name: it never writes over the recording itself
// (however the name reaches it), and replaces another file only with --overwrite.
TEST_F(Dunmerrow, NeverWritesOverItsRecordingAndKeepsAnImageUnlessToldToReplaceIt) {
  TSynthOptions noaa;
  noaa.Duration = 20;
  const std::vector<uint8_t> wave = synth::EncodeWave(synth::Synthesise(noaa));
  const std::string bytes(wave.begin(), wave.end());
  const fs::path recording = WriteFile(dir_ / "in" / "pass.png", bytes);
  fs::create_hard_link(recording, dir_ / "linked.png");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {recording.string(), recording.string()},
           {"--overwrite", recording.string(), (dir_ / "in" / ".." / "in" / "pass.png").string()},
           {"--overwrite", recording.string(), (dir_ / "linked.png").string()},
           {recording.string() + " " + recording.string() + " S"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const TProgramRun run = RunDunmerrow(args);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("is the recording itself"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadFile(recording), bytes);
  }

  const fs::path image = WriteFile(dir_ / "out" / "pass.png", "an image of an earlier decode");
  const TProgramRun kept = RunDunmerrow({recording.string(), image.string()});
  EXPECT_EQ(kept.ExitCode, 1);
  EXPECT_NE(kept.Err.find("exists; it is left as it is"), std::string::npos) << kept.Err;
  EXPECT_EQ(ReadFile(image), "an image of an earlier decode");
  const TProgramRun replaced = RunDunmerrow({"--overwrite", recording.string(), image.string()});
  EXPECT_EQ(replaced.ExitCode, 0) << replaced.Err;
  EXPECT_EQ(ReadFile(image).substr(1, 3), "PNG");
  EXPECT_EQ(FolderNames(dir_ / "out"), std::vector<std::string>{"pass.png"});
  // The controller can only ask through its one string: the token O.
  WriteFile(image, "an image of an earlier decode");
  const TProgramRun again = RunDunmerrow({recording.string() + " " + image.string() + " S O"});
  EXPECT_EQ(again.ExitCode, 0) << again.Err;
  EXPECT_EQ(ReadFile(image).substr(1, 3), "PNG");
  EXPECT_EQ(FolderNames(dir_ / "out"), std::vector<std::string>{"pass.png"});
}

// A decode past its time limit ends with a message and leaves neither an image nor the lock.
TEST_F(Dunmerrow, ADecodePastItsTimeLimitEndsAndFreesTheLock) {
  TSynthOptions noaa;
  noaa.Duration = 60;
  const fs::path wav = dir_ / "in" / "long.wav";
  fs::create_directories(wav.parent_path());
  synth::WriteWave(wav, synth::Synthesise(noaa));
  fs::create_directories(dir_ / "out");
  // A microsecond: no decode of a minute's recording is done by then.
  const TProgramRun run =
      RunDunmerrow({"--time-limit", "0.000001", wav.string(), (dir_ / "out" / "long.png").string()});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("ran past its time limit of 1e-06 s"), std::string::npos) << run.Err;
  EXPECT_TRUE(FolderNames(dir_ / "out").empty());
  EXPECT_FALSE(platform::DecoderRunning());
  EXPECT_EQ(RunDunmerrow({"--time-limit", "-1", wav.string(), (dir_ / "out" / "long.png").string()}).ExitCode,
            2);
}

// A 24-bit bottom-up bitmap: a horizontal ramp.
std::string RampBitmap(int width, int height) {
  const int stride = (width * 3 + 3) / 4 * 4;
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string bmp = "BM" + le32(54 + stride * height) + le32(0) + le32(54) + le32(40) + le32(width) +
                    le32(height) + le16(1) + le16(24) + le32(0) + le32(stride * height) + le32(2835) +
                    le32(2835) + le32(0) + le32(0);
  for (int y = 0; y < height; ++y) {
    std::string row(stride, '\0');
    for (int x = 0; x < width; ++x)
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<char>(x * 255 / (width - 1));
    bmp += row;
  }
  return bmp;
}

TEST_F(Dunmerrow, WritesABitmapAsAGreyPngBesideItsName) {
  const fs::path bmp = WriteFile(dir_ / "scan 7.bmp", RampBitmap(33, 5));
  const TProgramRun run = RunDunmerrow({bmp.string() + " " + (dir_ / "out dir" / "scan 7").string() + " N"});
  ASSERT_EQ(run.ExitCode, 1) << "the destination folder is missing";
  fs::create_directories(dir_ / "out dir");
  ASSERT_EQ(RunDunmerrow({bmp.string() + " " + (dir_ / "out dir" / "scan 7").string() + " N"}).ExitCode, 0);
  const TGrey grey = ReadPng(dir_ / "out dir" / "scan 7-a.png");
  ASSERT_EQ(grey.Width, 33);
  ASSERT_EQ(grey.Height, 5);
  EXPECT_EQ(grey.Row(0)[0], 255);  // turned round: the ramp now falls
  EXPECT_EQ(grey.Row(4)[32], 0);
}

// Whether the process has the decoder lock file open: a decoder opens it just before it
// starts trying for the lock, and keeps trying while another holds it.
bool HasTheLockFileOpen(pid_t pid) {
  const fs::path lock = fs::weakly_canonical(platform::DecoderLockPath());
  std::error_code ec;
  for (fs::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && fd != end;
       fd.increment(ec)) {
    std::error_code link_ec;
    if (fs::read_symlink(fd->path(), link_ec) == lock) return true;
  }
  return false;
}

// The recording arrives through a pipe, so the decoder sits holding its lock until the test
// lets it go on.
class DunmerrowLock : public Dunmerrow {
 protected:
  void SetUp() override {
    Dunmerrow::SetUp();
    fifo_ = dir_ / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    TSynthOptions options;
    options.Duration = 10;
    recording_ = synth::EncodeWave(synth::Synthesise(options));
  }

  pid_t StartBlocked(const fs::path& output) {
    const pid_t pid = StartDunmerrow({fifo_.string() + " " + output.string() + " S"});
    EXPECT_TRUE(WaitUntil([] { return platform::DecoderRunning(); })) << "the decoder never took its lock";
    return pid;
  }

  void Feed() {
    const int fd = ::open(fifo_.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    size_t done = 0;
    while (done < recording_.size()) {
      const ssize_t n = ::write(fd, recording_.data() + done, recording_.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  }

  fs::path fifo_;
  std::vector<uint8_t> recording_;
};

TEST_F(DunmerrowLock, IsHeldWhileDecodingAndDroppedOnExit) {
  EXPECT_FALSE(platform::DecoderRunning());
  const pid_t pid = StartBlocked(dir_ / "pipe.png");  // returns once the lock is seen
  EXPECT_TRUE(platform::DecoderRunning());
  EXPECT_FALSE(fs::exists(dir_ / "pipe.png"));
  Feed();
  EXPECT_EQ(WaitForProcess(pid), 0);
  EXPECT_FALSE(platform::DecoderRunning());
  EXPECT_TRUE(fs::exists(dir_ / "pipe.png"));
}

TEST_F(DunmerrowLock, IsDroppedWhenTheDecoderIsKilled) {
  const pid_t pid = StartBlocked(dir_ / "pipe.png");
  ::kill(pid, SIGKILL);
  EXPECT_EQ(WaitForProcess(pid), 128 + SIGKILL);
  EXPECT_FALSE(platform::DecoderRunning());
  EXPECT_EQ(FolderNames(dir_.Path()), (std::vector<std::string>{"pipe.wav", "run"}));
}

TEST_F(DunmerrowLock, MakesASecondDecoderWaitItsTurn) {
  TSynthOptions options;
  options.Duration = 10;
  const fs::path other = dir_ / "other.wav";
  WriteRecording(other, options);
  const pid_t first = StartBlocked(dir_ / "pipe.png");

  // A short wait runs out while the first one holds the lock, and decodes nothing.
  const TProgramRun impatient =
      RunDunmerrow({"--lock-timeout", "0.2", other.string(), (dir_ / "x.png").string()});
  EXPECT_EQ(impatient.ExitCode, 1);
  EXPECT_NE(impatient.Err.find("another decoder still holds"), std::string::npos) << impatient.Err;
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));

  // A patient one starts as soon as the first is done.
  const pid_t second = StartDunmerrow({other.string(), (dir_ / "other.png").string()});
  ASSERT_TRUE(WaitUntil([second] { return HasTheLockFileOpen(second); })) << "the second decoder never tried";
  EXPECT_FALSE(fs::exists(dir_ / "other.png"));
  Feed();
  EXPECT_EQ(WaitForProcess(first), 0);
  EXPECT_EQ(WaitForProcess(second), 0);
  EXPECT_TRUE(fs::exists(dir_ / "other.png"));
  EXPECT_FALSE(platform::DecoderRunning());
}

// Pellmark first looks for the lock a second after it starts the decoder; a short decode in
// its one-argument form must still be seen then, or it counts as a decoder that never started.
TEST_F(DunmerrowLock, StaysLongEnoughForTheControllersFirstLook) {
  TSynthOptions options;
  options.Duration = 10;
  const fs::path input = dir_ / "short.wav";
  WriteRecording(input, options);
  // Measured from before the start, so a slow start only makes the time longer: the lock is
  // seen taken, and seen free no earlier than 1.5 s later.
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = StartDunmerrow({input.string() + " " + (dir_ / "short.png").string() + " S"});
  ASSERT_TRUE(WaitUntil([] { return platform::DecoderRunning(); })) << "the decoder never took its lock";
  ASSERT_TRUE(WaitUntil([] { return !platform::DecoderRunning(); })) << "the lock was never dropped";
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500))
      << "the lock went before the controller's first look";
  EXPECT_TRUE(fs::exists(dir_ / "short.png"));
  EXPECT_EQ(WaitForProcess(pid), 0);

  const TProgramRun refused = RunDunmerrow({"--min-hold", "x", input.string(), (dir_ / "y.png").string()});
  EXPECT_EQ(refused.ExitCode, 2);
  EXPECT_NE(refused.Err.find("--min-hold"), std::string::npos) << refused.Err;
}

TEST_F(Dunmerrow, RegistersItsOwnPath) {
  const TProgramRun run = RunDunmerrow({"--register"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::string text = ReadFile(dir_ / "registry.reg");
  std::string escaped;
  for (char ch : fs::canonical(DUNMERROW_EXE).string()) escaped += ch == '\\' ? "\\\\" : std::string(1, ch);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Quenmoor\\App Paths]"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Dunmerrow\"=\"" + escaped + "\""), std::string::npos) << text;
}

TEST_F(Dunmerrow, AnswersHelpAndVersionAndRefusesABadCommandLine) {
  const TProgramRun help = RunDunmerrow({"--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("F<rate>"), std::string::npos);
  EXPECT_EQ(RunDunmerrow({"--version"}).Out.rfind("dunmerrow ", 0), 0u);
  EXPECT_EQ(RunDunmerrow({}).ExitCode, 2);
  EXPECT_EQ(RunDunmerrow({"--bogus", "a", "b"}).ExitCode, 2);
  const TProgramRun wrong = RunDunmerrow({(dir_ / "a.wav").string() + " " + (dir_ / "b.png").string()});
  EXPECT_EQ(wrong.ExitCode, 2);
  EXPECT_NE(wrong.Err.find("cannot tell the recording from the output image"), std::string::npos);
  EXPECT_NE(help.Out.find("-temperature.png"), std::string::npos);
  EXPECT_EQ(RunDunmerrow({"a.wav", "b.png", "--products"}).ExitCode, 2);
}

// The products by hand: --products and --satellite beside the parameters, and the notes.
TEST_F(Dunmerrow, WritesTheProductsAskedForBesideTheImage) {
  TSynthOptions options;
  options.Duration = 70;
  options.Thermal.Satellite = "NOAA 18";
  const fs::path recording = dir_ / "pass.wav";
  WriteRecording(recording, options);
  const TProgramRun run =
      RunDunmerrow({"--products", "thermal,bogus", "--satellite", "NOAA18", recording.string(),
                    (dir_ / "pass.png").string(), "S", "P:channel-b", "M:NOAA14"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Err.find("ignoring the product \"bogus\""), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("note: calibrated field B as NOAA 18 channel 4"), std::string::npos) << run.Err;
  EXPECT_NE(run.Out.find("channels: A 2, B 4"), std::string::npos) << run.Out;
  EXPECT_EQ(FolderNames(dir_.Path()), (std::vector<std::string>{"pass-channel-b.png", "pass-thermal.png",
                                                                "pass.png", "pass.wav", "run"}));
}

// Started by Pellmark for a NOAA 18 pass, the decoder gets no M:<model> (the parameter string
// names NOAA 12, 14 and 15 only): the pass in the tracker's list names the calibration set, with
// or without a map. The list is the one the batch run read, however the tracker's folder is
// stored: a results path with or without its final separator (without, the list is in the
// folder the path names a file of), or only the tracker's program. A model in the parameters
// still wins over the pass.
TEST_F(Dunmerrow, CalibratesWithTheSatelliteOfThePassInTheTrackersPassList) {
  TSynthOptions options;
  options.Duration = 70;  // one telemetry frame
  options.Thermal.Satellite = "NOAA 18";
  const fs::path recording = dir_ / "2024" / "03010914.wav";
  fs::create_directories(recording.parent_path());
  WriteRecording(recording, options);
  WriteFile(dir_ / "tracker" / "PassList.txt", "202403010840 S 12 METEOR 3-05\n202403010913 S 16 NOAA 18\n");
  const std::string tracker = (dir_ / "tracker").string();
  const std::string results_key = "[HKEY_CURRENT_USER\\Software\\Quenmoor\\Orbelin]\n\"ResultsPath\"=\"";
  const std::string program_key = "[HKEY_CURRENT_USER\\Software\\Quenmoor\\App Paths]\n\"Orbelin\"=\"";
  struct TCase {
    std::string Store, Parameters, Set;
  };
  const TCase cases[] = {
      {results_key + tracker + "/\"\n", "S C1 H G1.5 F11022 2HLS P:thermal", "NOAA 18"},
      {results_key + tracker + "/results\"\n", "S C1 H G1.5 F11022 2HLS P:thermal", "NOAA 18"},
      {program_key + tracker + "/orbelin\"\n", "S C1 H G1.5 F11022 2HLS P:thermal", "NOAA 18"},
      {results_key + tracker + "/\"\n", "S C1 H G1.5 F11022 2HLS P:thermal M:NOAA15", "NOAA 15"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Store + c.Parameters);
    WriteFile(dir_ / "registry.reg", "REGEDIT4\n\n" + c.Store);
    const fs::path folder = dir_ / ("out" + std::to_string(++n));
    fs::create_directories(folder);
    const std::string image = (folder / "03010914.png").string();
    const TProgramRun run = RunDunmerrow({"--no-map", recording.string() + " " + image + " " + c.Parameters});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Err.find("note: calibrated field B as " + c.Set + " channel 4"), std::string::npos)
        << run.Err;
    EXPECT_EQ(run.Err.find("no satellite given"), std::string::npos) << run.Err;
  }
}

}  // namespace
}  // namespace pellmark::test
