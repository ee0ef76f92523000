/*
 * Checks TWaveIn and GetWaveFileInfo, first with WAV files built in memory and written to a
 * temporary directory, then with live capture from a test device. In the file half, PlayFile runs
 * start to finish inside the call, and a recording subclass journals the handlers and copies the
 * samples so that order and content can be compared afterwards. In the capture half, opening a
 * device and receiving blocks happen only as the dispatcher is pumped, whereas a close is raised
 * inside the call that causes it. Both halves use ramp samples, so a value tells which frame it
 * came from.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/CaptureTestDevice.hpp"
#include "dsp/WaveCommon.hpp"
#include "support/TempDir.hpp"
#include "support/WavWriter.hpp"

namespace pellmark::dsp {
namespace {

using test::Chunk;
using test::FmtRecord;
using test::Le32;
using test::PcmWav;
using test::Riff;
using test::Samples16;
using test::Samples8;
using test::WavFormat;

struct Read {
  // Starts again at 0 with every PlayFile, as the count test checks against the index of the read.
  int32_t BufferNumber;
  uint32_t BytesRecorded;
  std::vector<int16_t> Samples;  // the valid part, interleaved L, R
};

// Journals every handler call and keeps a copy of every read handed to DoData.
class RecordingWaveIn : public TWaveIn {
 public:
  // The handler captures this, so an instance has to stay where it was constructed; the tests use
  // it as a local and never copy or move it.
  RecordingWaveIn() {
    SetMessageHandler([this](const std::string& text, const std::string& caption) {
      messages.push_back(text + " | " + caption);
    });
  }

  std::vector<std::string> journal;
  std::vector<std::string> messages;
  std::vector<Read> reads;
  // Copies of the headers as they stood during the call. Compare their plain fields; the samples
  // themselves are kept in reads, since Data points at memory this class does not own.
  std::vector<TWaveHeader> headers;

  // Joins the reads in order, which lets a test compare content without caring how the buffer size
  // cut it up.
  std::vector<int16_t> AllSamples() const {
    std::vector<int16_t> all;
    for (const Read& r : reads) all.insert(all.end(), r.Samples.begin(), r.Samples.end());
    return all;
  }

 protected:
  void DoFormat() override { journal.push_back("format " + std::to_string(SampleRate())); }
  void DoFileStart() override { journal.push_back("start"); }
  void DoFileEnd() override { journal.push_back("end"); }
  // The entry and the copies are made before the base class is called, because TWaveIn::DoData
  // runs the SetOnData handler, which may throw. A read whose handler fails is therefore still in
  // the journal.
  void DoData() override {
    journal.push_back("data");
    const TWaveHeader& h = *current_header_;
    // Sized by BytesRecorded and not by BufferLength, so a short last read contributes only its
    // valid part: 8 recorded bytes in a 16-byte buffer give 4 values, or 2 stereo frames.
    std::vector<int16_t> samples(h.BytesRecorded / 2);
    std::memcpy(samples.data(), h.Data, samples.size() * 2);
    reads.push_back({BufferNumber(), h.BytesRecorded, std::move(samples)});
    headers.push_back(h);
    TWaveIn::DoData();
  }
};

using Journal = std::vector<std::string>;

class WaveCommonTest : public ::testing::Test {
 protected:
  // Calls that keep the default name replace the same file, which is fine for loops that finish
  // with one case before writing the next. Tests that need two files at once pass different names.
  std::string Write(const std::string& bytes, const std::string& name = "in.wav") {
    return test::WriteFile(dir_ / name, bytes).string();
  }
  test::TempDir dir_;
};

// Samples 0, 1, 2, ... so that every frame shows where it came from.
std::vector<int16_t> Ramp(int32_t n) {
  std::vector<int16_t> v(static_cast<size_t>(n));
  // The modulo keeps values within int16_t for long files: frame 32767 holds 32767 and frame 32768
  // holds 0 again. Expected values have to apply the same modulo.
  for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>(i % 32768);
  return v;
}

struct ConversionCase {
  const char* name;
  uint16_t channels;
  uint16_t bits;
  std::string data;
  std::vector<int16_t> frames;  // expected, interleaved L, R
};

// Mono samples are doubled into left and right, and 8-bit samples become (b - 128) * 256, so 0
// gives -32768, 128 gives 0 and 255 gives 32512.
TEST_F(WaveCommonTest, EveryLayoutArrivesAsSixteenBitStereo) {
  const std::vector<ConversionCase> cases = {
      {"8-bit mono", 1, 8, Samples8({0, 128, 255, 1}), {-32768, -32768, 0, 0, 32512, 32512, -32512, -32512}},
      {"8-bit stereo", 2, 8, Samples8({0, 255, 128, 129}), {-32768, 32512, 0, 256}},
      {"16-bit mono", 1, 16, Samples16({-32768, 5, 32767, -1}), {-32768, -32768, 5, 5, 32767, 32767, -1, -1}},
      {"16-bit stereo",
       2,
       16,
       Samples16({1, -2, 32767, -32768, 0, 7, -3, 3}),
       {1, -2, 32767, -32768, 0, 7, -3, 3}},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWaveIn in;
    // Each case has at most 4 frames, so one read holds it whole. The buffer is 4 frames of 4
    // output bytes, the 16 expected below whatever the layout of the file.
    in.SetBufferSamples(4);
    in.PlayFile(Write(PcmWav({.Channels = c.channels, .BitsPerSample = c.bits}, c.data)), 0, 0);
    ASSERT_EQ(in.reads.size(), 1u);
    EXPECT_EQ(in.reads[0].Samples, c.frames);
    const TWaveHeader& h = in.headers[0];
    EXPECT_EQ(h.User, kFilePlaybackUser);
    EXPECT_EQ(h.BufferLength, 16u);
    // Counted in output bytes, not file bytes: the 8-bit stereo case has 4 bytes in the file and 8
    // after conversion.
    EXPECT_EQ(h.BytesRecorded, c.frames.size() * 2);
  }
}

struct CountCase {
  const char* name;
  int32_t file_frames;
  int32_t max_samples;
  int32_t start_sample;
  std::vector<uint32_t> read_frames;  // frames of each read, in order
};

// The limit is compared between reads and never shortens one. Reading goes on while the frames
// delivered do not exceed it, so a limit of 16384 is merely reached after two reads of 8192 and a
// third follows. With 99225, twelve reads give 98304 and a thirteenth is made. A limit of 0 means
// none, and the end of the file may still cut the last read short.
TEST_F(WaveCommonTest, MaxSamplesAndStartSampleCountReadsOfBufferSamples) {
  const std::vector<CountCase> cases = {
      {"limit of two blocks gives three reads", 40000, 16384, 0, {8192, 8192, 8192}},
      {"no limit reads to the end", 40000, 0, 0, {8192, 8192, 8192, 8192, 7232}},
      {"nine seconds with a longer file", 120000, 99225, 0, std::vector<uint32_t>(13, 8192)},
      {"nine seconds with a nine-second file",
       99225,
       99225,
       0,
       {8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 921}},
      {"from a start frame", 40000, 0, 30000, {8192, 1808}},
      {"limit counted from the start frame", 40000, 1, 20000, {8192}},
      {"negative start counts as 0", 10000, 0, -5, {8192, 1808}},
      {"start at the end", 40000, 0, 40000, {}},
      {"start past the end", 40000, 0, 50000, {}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWaveIn in;
    in.SetBufferSamples(8192);
    in.PlayFile(Write(PcmWav({.Channels = 1, .SampleRate = 11025}, Samples16(Ramp(c.file_frames)))),
                c.max_samples, c.start_sample);
    // Start and end are raised even when no data follows, as in the cases that start at or past
    // the end of the file.
    Journal expected = {"format 11025", "start"};
    expected.insert(expected.end(), c.read_frames.size(), "data");
    expected.push_back("end");
    EXPECT_EQ(in.journal, expected);
    ASSERT_EQ(in.reads.size(), c.read_frames.size());
    // Mirrors the rule that a negative start plays from frame 0.
    const int32_t first = std::max(c.start_sample, 0);
    for (size_t k = 0; k < in.reads.size(); ++k) {
      const Read& r = in.reads[k];
      EXPECT_EQ(r.BufferNumber, static_cast<int32_t>(k));
      // Four bytes per frame although the file is mono, because the buffers hold 16-bit stereo.
      EXPECT_EQ(r.BytesRecorded, c.read_frames[k] * 4);
      // The first sample proves the position as well as the count: in the case from frame 30000,
      // the second read begins at 38192, which the ramp stores as 5424.
      EXPECT_EQ(r.Samples[0], static_cast<int16_t>((first + static_cast<int32_t>(k) * 8192) % 32768));
    }
    EXPECT_EQ(in.State(), TWaveInState::wsClosed);
  }
}

TEST_F(WaveCommonTest, GetWaveFileInfoOfTheMonoExample) {
  // 44100 bytes of 16-bit mono are 2 bytes per frame, hence 22050 frames. The sample values play
  // no part in the count.
  const std::string path = Write(PcmWav({.Channels = 1, .SampleRate = 22050}, std::string(44100, '\0')));
  int32_t rate = 0, count = 0;
  ASSERT_TRUE(GetWaveFileInfo(path, rate, count));
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(count, 22050);
}

TEST_F(WaveCommonTest, ChunksAreFoundByIdAndSkippedByTheirEvenSize) {
  // Odd chunks before and after fmt, whose pad bytes a reader that skips by the declared
  // size would take for the start of the next header; data is odd too and followed by a
  // chunk whose bytes must never be read as samples.
  const WavFormat format{.Channels = 1, .SampleRate = 8000, .BitsPerSample = 8};
  const std::string path =
      Write(Riff(Chunk("JUNK", "abc") + Chunk("fmt ", FmtRecord(format)) + Chunk("odd ", "x") +
                 Chunk("data", Samples8({0, 128, 255})) + Chunk("LIST", std::string(64, '\x7f'))));
  int32_t rate = 0, count = 0;
  ASSERT_TRUE(GetWaveFileInfo(path, rate, count));
  EXPECT_EQ(rate, 8000);
  // The declared size of 3 counts, without the pad byte; at one byte per frame that is 3 frames.
  EXPECT_EQ(count, 3);
  RecordingWaveIn in;
  // More than the 3 frames present, so a reader that ignored the end of the data chunk would have
  // room to run on into the bytes that follow.
  in.SetBufferSamples(16);
  in.PlayFile(path, 0, 0);
  EXPECT_EQ(in.AllSamples(), (std::vector<int16_t>{-32768, -32768, 0, 0, 32512, 32512}));
}

// The data chunk is searched for from the end of fmt onwards, so one that came earlier is not
// found. By then the format has been announced, which is why the journal has that entry but
// neither start nor end.
TEST_F(WaveCommonTest, DataBeforeFmtAnnouncesTheRateAndPlaysNothing) {
  const WavFormat format{.Channels = 2};
  const std::string path = Write(Riff(Chunk("data", Samples16(Ramp(64))) + Chunk("fmt ", FmtRecord(format))));
  // Starting from -1 shows that a failed call leaves both outputs untouched; a start of 0 could
  // not tell that from a call that cleared them.
  int32_t rate = -1, count = -1;
  EXPECT_FALSE(GetWaveFileInfo(path, rate, count));
  EXPECT_EQ(rate, -1);
  EXPECT_EQ(count, -1);
  RecordingWaveIn in;
  in.PlayFile(path, 0, 0);
  EXPECT_EQ(in.journal, (Journal{"format 11025"}));
}

TEST_F(WaveCommonTest, TruncatedDataPlaysWhatIsThereInWholeFrames) {
  // The data chunk declares 1000 stereo frames; the file ends 3 bytes into frame 10.
  const WavFormat format{.Channels = 2, .SampleRate = 8000};
  // The second argument of Riff states the size the RIFF header should claim: 4 for the form type,
  // 24 for the fmt chunk, 8 for the data header and the 4000 bytes declared but not present.
  const std::string bytes =
      Riff(Chunk("fmt ", FmtRecord(format)) + "data" + Le32(4000) + Samples16(Ramp(20)) + "\x01\x02\x03",
           4 + 24 + 8 + 4000);
  const std::string path = Write(bytes);
  int32_t rate = 0, count = 0;
  ASSERT_TRUE(GetWaveFileInfo(path, rate, count));
  // The info reports the declared length, 4000 / 4 = 1000 frames, without checking that the file
  // holds them. Playback below delivers the 10 that exist and drops the 3 odd bytes.
  EXPECT_EQ(count, 1000);
  RecordingWaveIn in;
  in.SetBufferSamples(256);
  in.PlayFile(path, 0, 0);
  EXPECT_EQ(in.journal, (Journal{"format 8000", "start", "data", "end"}));
  EXPECT_EQ(in.AllSamples(), Ramp(20));
}

TEST_F(WaveCommonTest, SizesNearFourGibibytesDoNotWrap) {
  // 8-bit mono claims 2^32 - 1 frames, more than a 32-bit count holds; the file has 100.
  const WavFormat mono8{.Channels = 1, .BitsPerSample = 8};
  const std::string mono = Riff(
      Chunk("fmt ", FmtRecord(mono8)) + "data" + Le32(0xffffffffu) + std::string(100, '\x80'), 0xffffffffu);
  const std::string mono_path = Write(mono, "mono.wav");
  int32_t rate = 0, count = 0;
  ASSERT_TRUE(GetWaveFileInfo(mono_path, rate, count));
  // The count is held at the largest int32_t instead of turning negative.
  EXPECT_EQ(count, 2147483647);
  RecordingWaveIn all;
  all.SetBufferSamples(64);
  all.PlayFile(mono_path, 0, 0);
  // 100 mono bytes of 0x80 are silence, and doubling to stereo makes 200 zeros. They arrive in two
  // reads, 64 frames and then 36.
  EXPECT_EQ(all.AllSamples(), std::vector<int16_t>(200, 0));

  // 16-bit stereo: 2^30 x 4 bytes is 2^32, which a 32-bit skip would wrap to 0 and play the
  // file from its first frame.
  const WavFormat stereo16{.Channels = 2};
  const std::string stereo_path =
      Write(Riff(Chunk("fmt ", FmtRecord(stereo16)) + "data" + Le32(0xffffffffu) + Samples16(Ramp(40)),
                 0xffffffffu),
            "stereo.wav");
  // The declared size holds 0x3fffffff whole frames, so the three starts lie one past the end,
  // exactly at the end and far beyond it. Each must give start and end with no data, though the
  // file really has 20 frames.
  for (int32_t start : {0x40000000, 0x3fffffff, 0x7fffffff}) {
    SCOPED_TRACE(start);
    RecordingWaveIn in;
    in.SetBufferSamples(8);
    in.PlayFile(stereo_path, 0, start);
    EXPECT_EQ(in.journal, (Journal{"format 11025", "start", "end"}));
  }
}

TEST_F(WaveCommonTest, AnAbsurdFmtSizeIsSkippedNotRead) {
  // The 16-byte record is the part of a fmt chunk that matters here; both files below put their
  // extra size after it.
  const std::string record = FmtRecord({.Channels = 1, .SampleRate = 8000});
  // A long fmt chunk is fine: its first 16 bytes count and the rest is skipped.
  const std::string long_fmt =
      Write(Riff(Chunk("fmt ", record + std::string(1001, '\xff')) + Chunk("data", Samples16({7, -7}))),
            "long.wav");
  RecordingWaveIn in;
  in.PlayFile(long_fmt, 0, 0);
  EXPECT_EQ(in.journal, (Journal{"format 8000", "start", "data", "end"}));
  EXPECT_EQ(in.AllSamples(), (std::vector<int16_t>{7, 7, -7, -7}));

  // One that claims nearly 4 GiB is not loaded: the data search then runs off the file.
  const std::string huge_fmt = Write(
      Riff("fmt " + Le32(0xfffffff0u) + record + Chunk("data", Samples16({1, 2})), 0xffffffffu), "huge.wav");
  int32_t rate = 0, count = 0;
  EXPECT_FALSE(GetWaveFileInfo(huge_fmt, rate, count));
  RecordingWaveIn huge;
  huge.PlayFile(huge_fmt, 0, 0);
  // The first 16 bytes were read and were valid, so the rate is announced. Skipping the claimed
  // size then passes the real data chunk, and nothing is played.
  EXPECT_EQ(huge.journal, (Journal{"format 8000"}));
}

// Refusal here means that no handler runs, no message is sent and PlayFile does not throw. That
// sets these files apart from non-PCM files, which produce a message, and from files that cannot
// be opened, which raise.
TEST_F(WaveCommonTest, MalformedFilesAreRefusedQuietly) {
  const std::string data = Chunk("data", Samples16(Ramp(16)));
  // Gives every bad format the same good data chunk, so that the format is the sole reason for the
  // refusal.
  auto with_format = [&](const WavFormat& f) { return Riff(Chunk("fmt ", FmtRecord(f)) + data); };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty file", ""},
      {"shorter than a header", "RIFF"},
      {"not RIFF", "RIFX" + Le32(4 + 24 + 40) + "WAVE" + Chunk("fmt ", FmtRecord({})) + data},
      {"RIFF of another form", "RIFF" + Le32(4 + 24 + 40) + "AVI " + Chunk("fmt ", FmtRecord({})) + data},
      {"no fmt chunk", Riff(data)},
      {"fmt chunk of 14 bytes", Riff(Chunk("fmt ", FmtRecord({}).substr(0, 14)) + data)},
      {"fmt chunk cut off by the end of the file", Riff("fmt " + Le32(16) + FmtRecord({}).substr(0, 10))},
      {"fmt outside the RIFF chunk", Riff(Chunk("JUNK", "")) + Chunk("fmt ", FmtRecord({})) + data},
      {"block alignment 0", with_format({.BlockAlign = 0})},
      {"no channels", with_format({.Channels = 0, .BlockAlign = 2})},
      {"three channels", with_format({.Channels = 3})},
      {"block alignment of mono in a stereo file", with_format({.Channels = 2, .BlockAlign = 2})},
      {"block alignment larger than a frame", with_format({.Channels = 1, .BlockAlign = 4})},
      {"sample rate 0", with_format({.SampleRate = 0})},
      {"sample rate beyond 32 bits signed", with_format({.SampleRate = 0x80000000u})},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string path = Write(bytes);
    int32_t rate = -1, count = -1;
    EXPECT_FALSE(GetWaveFileInfo(path, rate, count));
    EXPECT_EQ(rate, -1);
    RecordingWaveIn in;
    in.PlayFile(path, 0, 0);
    EXPECT_TRUE(in.journal.empty());
    // An unsupported layout with the PCM tag must not be reported as a non-PCM file.
    EXPECT_TRUE(in.messages.empty());
  }
}

// A zero-filled or preallocated file is one long chain of empty chunks: it is walked to its
// end and refused as before, without a seek and a read per 8 bytes (bench/ has the speed).
// Chunks found after such a run, across the reader's blocks, are found as before.
TEST_F(WaveCommonTest, ZeroFilledFilesAreRefusedAndChunksAfterZerosFound) {
  // 256 MiB, created by truncate, which extends the file with zeros that need not take up disk
  // space. As empty chunks of 8 bytes that is about 33.5 million headers to walk.
  const int64_t kSparse = int64_t{256} << 20;
  const std::string sparse = Write("", "zeros.wav");
  ASSERT_EQ(::truncate(sparse.c_str(), kSparse), 0);
  // A valid RIFF header in front makes the walk go through the zeros, and the largest possible
  // size leaves the end of the file as what stops it. The file of zeros alone already fails on its
  // first bytes.
  const std::string preallocated = Write("RIFF" + Le32(0xFFFFFFFFu) + "WAVE", "prealloc.wav");
  ASSERT_EQ(::truncate(preallocated.c_str(), kSparse), 0);
  for (const std::string& path : {sparse, preallocated}) {
    SCOPED_TRACE(path);
    int32_t rate = -1, count = -1;
    EXPECT_FALSE(GetWaveFileInfo(path, rate, count));
    RecordingWaveIn in;
    in.PlayFile(path, 0, 0);
    EXPECT_TRUE(in.journal.empty());
  }

  // A multiple of 8, so the zeros parse as whole empty chunks and the next real header falls where
  // the walk expects one. One byte more or less would shift every header after it.
  const std::string zeros((3 << 20) + 8, '\0');
  const std::string late =
      Write(Riff(zeros + Chunk("fmt ", FmtRecord({})) + zeros + Chunk("data", Samples16(Ramp(8)))));
  int32_t rate = 0, count = 0;
  ASSERT_TRUE(GetWaveFileInfo(late, rate, count));
  EXPECT_EQ(count, 8);
  RecordingWaveIn in;
  in.PlayFile(late, 0, 0);
  // 8 mono frames, each doubled to left and right.
  EXPECT_EQ(in.AllSamples().size(), 16u);
}

// The format check comes before anything is announced, so the journal stays empty, and the handler
// gets the path as its caption.
TEST_F(WaveCommonTest, NonPcmFilesGoToTheMessageHandler) {
  const std::string data = Chunk("data", std::string(48, '\0'));
  const std::vector<std::pair<const char*, WavFormat>> cases = {
      {"float samples", {.FormatTag = 3, .Channels = 2, .BitsPerSample = 32}},
      {"24-bit PCM", {.Channels = 2, .BitsPerSample = 24}},
      {"ADPCM", {.FormatTag = 2, .Channels = 1, .BitsPerSample = 4, .BlockAlign = 256}},
  };
  for (const auto& [name, format] : cases) {
    SCOPED_TRACE(name);
    const std::string path = Write(Riff(Chunk("fmt ", FmtRecord(format)) + data));
    RecordingWaveIn in;
    in.PlayFile(path, 0, 0);
    EXPECT_EQ(in.messages, (std::vector<std::string>{"File is not a PCM file | " + path}));
    EXPECT_TRUE(in.journal.empty());
  }
  // The info does not look at the format tag, only at the frame layout.
  int32_t rate = 0, count = 0;
  EXPECT_TRUE(GetWaveFileInfo(Write(Riff(Chunk("fmt ", FmtRecord(cases[0].second)) + data)), rate, count));
  // Two channels of 32 bits make 8 bytes per frame, and 48 / 8 = 6.
  EXPECT_EQ(count, 6);
}

TEST_F(WaveCommonTest, AFileThatCannotBeOpenedRaises) {
  // The second path is the temporary directory itself, which exists but must count as a file that
  // cannot be opened. The info returns false for both, whereas PlayFile raises.
  for (const std::string& path : {(dir_ / "missing.wav").string(), dir_.Path().string()}) {
    SCOPED_TRACE(path);
    int32_t rate = -1, count = -1;
    EXPECT_FALSE(GetWaveFileInfo(path, rate, count));
    EXPECT_EQ(count, -1);
    RecordingWaveIn in;
    try {
      in.PlayFile(path, 0, 0);
      ADD_FAILURE() << "no exception";
    } catch (const EWaveInError& e) {
      EXPECT_EQ(std::string(e.what()), "Error opening file " + path);
    }
    EXPECT_TRUE(in.journal.empty());
  }
}

TEST_F(WaveCommonTest, AnExceptionFromAHandlerEndsPlaybackWithoutFileEnd) {
  RecordingWaveIn in;
  in.SetBufferSamples(4);
  int calls = 0;
  in.SetOnData([&](TWaveHeader&) {
    // The file has 20 stereo frames, five reads of 4, so throwing on the second leaves data unread
    // and shows that playback stops at once.
    if (++calls == 2) throw std::runtime_error("stage failed");
  });
  const std::string path = Write(PcmWav({.Channels = 2}, Samples16(Ramp(40))));
  EXPECT_THROW(in.PlayFile(path, 0, 0), std::runtime_error);
  EXPECT_EQ(in.journal, (Journal{"format 11025", "start", "data", "data"}));
  // The exception reaches the caller, yet the state has been put back to closed.
  EXPECT_EQ(in.State(), TWaveInState::wsClosed);
}

TEST_F(WaveCommonTest, BufferSamplesOutOfRangeIsRefused) {
  TWaveIn in;
  EXPECT_EQ(in.BufferSamples(), 4410);
  EXPECT_EQ(in.SampleRate(), 44100);
  for (int32_t bad : {0, -1, TWaveIn::kMaxBufferSamples + 1}) {
    EXPECT_THROW(in.SetBufferSamples(bad), std::invalid_argument) << bad;
  }
  // A refused count leaves the previous one in force.
  EXPECT_EQ(in.BufferSamples(), 4410);
}

// A file written by sox, which knows nothing of our writer, reads back as what went in.
TEST_F(WaveCommonTest, FilesWrittenBySoxReadBack) {
  // Without the tool the test is skipped rather than failed, so a pass on such a machine says
  // nothing about these files.
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  struct SoxCase {
    const char* name;
    const char* raw_format;
    int32_t rate;
    std::string raw;
    int32_t frames;
    std::vector<int16_t> expected;
  };
  std::vector<int16_t> stereo;
  for (int i = 0; i < 1000; ++i) {
    // Runs from -30000 to 30939, within int16_t, while the right channel falls from 0 to -6993.
    // Different slopes make swapped channels show up.
    stereo.push_back(static_cast<int16_t>(i * 61 - 30000));
    stereo.push_back(static_cast<int16_t>(-i * 7));
  }
  std::vector<uint8_t> bytes8;
  std::vector<int16_t> spread8;
  for (int i = 0; i < 777; ++i) {  // odd, so sox pads the data chunk
    // The cast wraps at 256, so the values cover the 8-bit range in a scrambled order: i = 20
    // gives 260, stored as 4.
    const auto b = static_cast<uint8_t>(i * 13);
    bytes8.push_back(b);
    spread8.insert(spread8.end(), 2, static_cast<int16_t>((b - 128) * 256));
  }
  const std::vector<SoxCase> cases = {
      {"16-bit stereo", "-e signed -b 16 -c 2", 22050, Samples16(stereo), 1000, stereo},
      {"8-bit mono", "-e unsigned -b 8 -c 1", 8000, Samples8(bytes8), 777, spread8},
  };
  for (const SoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string raw = Write(c.raw, "in.raw");
    const std::string wav = (dir_ / "sox.wav").string();
    // Raw input carries no header, so rate, sample type, channel count and little-endian order all
    // have to be given. Single quotes protect the paths from the shell.
    const std::string command = "sox -t raw -r " + std::to_string(c.rate) + " " + c.raw_format + " -L '" +
                                raw + "' -t wav '" + wav + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    int32_t rate = 0, count = 0;
    ASSERT_TRUE(GetWaveFileInfo(wav, rate, count));
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(count, c.frames);
    RecordingWaveIn in;
    // Smaller than either file, so the comparison also covers the joins between reads: 1000 frames
    // arrive as 256, 256, 256 and 232.
    in.SetBufferSamples(256);
    in.PlayFile(wav, 0, 0);
    EXPECT_EQ(in.AllSamples(), c.expected);
  }
}

// ---------------------------------------------------------------------------------------
// Capture

struct Block {
  int32_t BufferNumber;
  // A copy taken during the handler. Its Data pointer serves to tell the buffers apart; the
  // contents are in Samples.
  TWaveHeader Header;
  std::vector<int16_t> Samples;  // interleaved L, R
};

// The handlers write to the journal and block list while a test pumps the dispatcher. Tests
// therefore compare states before and after pumping, and wait for a count to be reached instead of
// sleeping.
class WaveCaptureTest : public ::testing::Test {
 protected:
  WaveCaptureTest() {
    in_.SetOnOpen([this](TWaveIn* sender) {
      EXPECT_EQ(sender, &in_);
      journal_.push_back("open");
    });
    in_.SetOnData([this](TWaveHeader& h) {
      std::vector<int16_t> samples(h.BytesRecorded / 2);
      std::memcpy(samples.data(), h.Data, samples.size() * 2);
      blocks_.push_back({in_.BufferNumber(), h, std::move(samples)});
      // One entry for a run of blocks: how many arrive per round is the device's business.
      if (journal_.empty() || journal_.back() != "data") journal_.push_back("data");
    });
    in_.SetOnClose([this](TWaveIn* sender) {
      EXPECT_EQ(sender, &in_);
      journal_.push_back("close");
    });
    // Collects what handlers throw during dispatch, so that a test can look at it afterwards.
    in_.Dispatcher().SetErrorReport([this](const std::string& message) { errors_.push_back(message); });
  }

  // The target is taken before pumping, so an open already in the journal does not satisfy the
  // wait. A test that has just reopened the device thus waits for the new one.
  bool PumpOpen() {
    const size_t opens = Count("open") + 1;
    return test::Pump(in_.Dispatcher(), [&] { return Count("open") >= opens; });
  }
  // Waits for n more blocks than there are now. More may arrive in the same round, so callers must
  // not rely on an exact total.
  bool PumpBlocks(size_t n) {
    const size_t target = blocks_.size() + n;
    return test::Pump(in_.Dispatcher(), [&] { return blocks_.size() >= target; });
  }
  size_t Count(const std::string& entry) const { return std::count(journal_.begin(), journal_.end(), entry); }

  // Block k of a capture that began at frame `first` holds the device's frames from
  // first + k * frames on; the device's file has 4000.
  void ExpectBlocks(size_t from, int32_t frames, int32_t first = 0) {
    const std::vector<int16_t> ramp = test::CaptureTestDevice::Ramp(4000);
    ASSERT_GT(blocks_.size(), from);
    for (size_t k = from; k < blocks_.size(); ++k) {
      const auto n = static_cast<int32_t>(k - from);
      // The comparison stops where a block would need frames beyond the 4000 known ones. With 100
      // frames per block, n = 39 ends exactly at 4000 and is checked, and n = 40 is not.
      if (first + (n + 1) * frames > 4000) break;
      SCOPED_TRACE(k);
      const Block& b = blocks_[k];
      // Numbering is relative to the opening, so from must be the index of the first block
      // delivered after it.
      EXPECT_EQ(b.BufferNumber, n);
      EXPECT_EQ(b.Header.BufferLength, static_cast<uint32_t>(frames) * 4);
      EXPECT_EQ(b.Header.BytesRecorded, static_cast<uint32_t>(frames) * 4);
      EXPECT_EQ(b.Header.User, 0u);
      // Twice the frame number because left and right alternate: block 2 of 100 frames starts at
      // value 400.
      const auto start = ramp.begin() + 2 * (first + n * frames);
      ASSERT_EQ(b.Samples, std::vector<int16_t>(start, start + 2 * frames));
    }
  }

  test::CaptureTestDevice device_{test::CaptureTestDevice::Ramp(4000)};
  std::vector<Block> blocks_;
  Journal journal_ = {"created"};
  std::vector<std::string> errors_;
  // Declared last so that it is destroyed first, while the journal and lists its handlers refer to
  // still exist.
  TWaveIn in_;
};

TEST_F(WaveCaptureTest, OpenStartAndCloseDeliverBlocksOfBufferSamplesFrames) {
  in_.SetBufferSamples(100);
  // One descriptor belongs to the dispatcher with no device open; an open device adds its own, and
  // closing must take them away again.
  EXPECT_EQ(in_.Dispatcher().PollDescriptors().size(), 1u);
  in_.SetEnabled(true);
  EXPECT_TRUE(in_.Enabled());
  EXPECT_EQ(in_.State(), TWaveInState::wsOpen);
  EXPECT_EQ(in_.Status(), 0u);
  EXPECT_GT(in_.Dispatcher().PollDescriptors().size(), 1u);
  EXPECT_EQ(journal_, (Journal{"created"}));  // the open is the event loop's to handle

  ASSERT_TRUE(PumpOpen());
  EXPECT_EQ(in_.State(), TWaveInState::wsOpen);
  // Without AutoStart, opening delivers nothing, however often events are handled, until Start is
  // called.
  for (int i = 0; i < 3; ++i) in_.Dispatcher().HandleEvents();
  EXPECT_TRUE(blocks_.empty());  // open but not started

  in_.Start();
  EXPECT_EQ(in_.State(), TWaveInState::wsRunning);
  ASSERT_TRUE(PumpBlocks(4));
  ExpectBlocks(0, 100);
  // The two buffers take turns.
  EXPECT_NE(blocks_[0].Header.Data, blocks_[1].Header.Data);
  EXPECT_EQ(blocks_[0].Header.Data, blocks_[2].Header.Data);

  in_.SetEnabled(false);
  EXPECT_EQ(journal_, (Journal{"created", "open", "data", "close"}));
  EXPECT_EQ(in_.State(), TWaveInState::wsClosed);
  EXPECT_EQ(in_.Dispatcher().PollDescriptors().size(), 1u);
  const size_t delivered = blocks_.size();
  // A block still pending at the close must not reach the handler afterwards.
  in_.Dispatcher().HandleEvents();
  EXPECT_EQ(blocks_.size(), delivered);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(WaveCaptureTest, RestartHasClosedWhenItReturnsAndOpensAgain) {
  in_.SetAutoStart(true);
  in_.SetBufferSamples(100);
  in_.SetEnabled(true);
  ASSERT_TRUE(PumpOpen());
  EXPECT_EQ(in_.State(), TWaveInState::wsRunning);  // started by itself
  ASSERT_TRUE(PumpBlocks(3));

  in_.Restart();
  EXPECT_EQ(journal_.back(), "close");
  // Open and not running, even with AutoStart: the start happens when the event loop handles the
  // open.
  EXPECT_EQ(in_.State(), TWaveInState::wsOpen);
  const size_t before = blocks_.size();
  ASSERT_TRUE(PumpOpen());
  ASSERT_TRUE(PumpBlocks(3));
  EXPECT_EQ(journal_, (Journal{"created", "open", "data", "close", "open", "data"}));
  // A fresh opening: counted from 0, and from the device's first frame again.
  ExpectBlocks(before, 100);
}

TEST_F(WaveCaptureTest, WritingAutoStartLeavesCaptureDisabled) {
  in_.SetBufferSamples(1000);
  in_.SetEnabled(true);
  // Setting the property disables capture as a side effect, so a caller has to enable it again
  // afterwards, as this test does further down.
  in_.SetAutoStart(true);
  EXPECT_FALSE(in_.Enabled());
  EXPECT_EQ(in_.State(), TWaveInState::wsClosed);
  // The device went before its open was handled: that open is never handled.
  EXPECT_EQ(journal_, (Journal{"created", "close"}));
  for (int i = 0; i < 3; ++i) in_.Dispatcher().WaitAndHandleEvents(0);
  EXPECT_EQ(journal_, (Journal{"created", "close"}));

  in_.SetEnabled(true);
  ASSERT_TRUE(PumpBlocks(2));
  // A single open, the one that belongs to the second enabling. Had the abandoned one been kept,
  // there would be another.
  EXPECT_EQ(journal_, (Journal{"created", "close", "open", "data"}));
  ExpectBlocks(0, 1000);
}

TEST_F(WaveCaptureTest, SetBufferSamplesReopensAnEnabledDeviceUnlessTheCountIsUnchanged) {
  in_.SetAutoStart(true);
  in_.SetBufferSamples(100);
  in_.SetEnabled(true);
  ASSERT_TRUE(PumpBlocks(2));

  // A new size needs new buffers, so the device is closed inside this call and opened again, while
  // Enabled stays true.
  in_.SetBufferSamples(50);
  EXPECT_EQ(journal_.back(), "close");
  EXPECT_TRUE(in_.Enabled());
  EXPECT_EQ(in_.State(), TWaveInState::wsOpen);
  const size_t before = blocks_.size();
  ASSERT_TRUE(PumpBlocks(3));
  EXPECT_EQ(journal_, (Journal{"created", "open", "data", "close", "open", "data"}));
  ExpectBlocks(before, 50);

  // The same count leaves the device alone: no close, the numbering goes on.
  const size_t same_count = blocks_.size();
  in_.SetBufferSamples(50);
  EXPECT_EQ(in_.State(), TWaveInState::wsRunning);
  ASSERT_TRUE(PumpBlocks(1));
  EXPECT_EQ(Count("close"), 1u);
  EXPECT_EQ(blocks_[same_count].BufferNumber, blocks_[same_count - 1].BufferNumber + 1);
}

TEST_F(WaveCaptureTest, ADeviceThatDoesNotExistRaisesAndStaysOpenWithoutADevice) {
  {
    // Holds for the inner block; once it ends, the device can be opened again, as the last lines
    // of the test rely on.
    const test::ScopedEnv missing("PELLMARK_CAPTURE_DEVICE", "pellmark_no_such_device");
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(attempt);
      try {
        // Both ways of opening have to fail alike, so the second attempt goes through Restart on
        // an object already enabled.
        attempt == 0 ? in_.SetEnabled(true) : in_.Restart();
        ADD_FAILURE() << "no exception";
      } catch (const EWaveInError& e) {
        EXPECT_EQ(std::string(e.what()), "Error 2 opening wave input - No such file or directory");
      }
      EXPECT_EQ(in_.Status(), 2u);
      // Enabled and State keep what was asked for although there is no device. The descriptor
      // count and Status are what reveal the failure.
      EXPECT_TRUE(in_.Enabled());
      EXPECT_EQ(in_.State(), TWaveInState::wsOpen);
      EXPECT_EQ(in_.Dispatcher().PollDescriptors().size(), 1u);
    }
    in_.Start();
    EXPECT_EQ(in_.State(), TWaveInState::wsOpen);  // nothing to start
    in_.SetEnabled(false);
    EXPECT_EQ(in_.State(), TWaveInState::wsClosed);
    EXPECT_EQ(journal_, (Journal{"created"}));  // nothing opened, so nothing closed
  }
  // Status tells of the last attempt.
  in_.SetEnabled(true);
  EXPECT_EQ(in_.Status(), 0u);
}

TEST_F(WaveCaptureTest, AnExceptionInAHandlerIsReportedAndStaysInTheDispatcher) {
  in_.SetAutoStart(true);
  in_.SetBufferSamples(100);
  in_.SetOnData([](TWaveHeader&) { throw std::runtime_error("stage failed"); });
  in_.SetEnabled(true);
  ASSERT_TRUE(test::Pump(in_.Dispatcher(), [&] { return !errors_.empty(); }));
  EXPECT_EQ(errors_[0], "stage failed");
  // The dispatcher catches the exception, reports its text and leaves capture running, unlike
  // PlayFile, where the exception ends playback and reaches the caller.
  EXPECT_EQ(in_.State(), TWaveInState::wsRunning);

  // Nor does one from an event raised while Restart closes.
  errors_.clear();
  in_.SetOnClose([](TWaveIn*) { throw std::logic_error("close failed"); });
  EXPECT_EQ(errors_, (std::vector<std::string>{"close failed"}));
  EXPECT_NO_THROW(in_.SetEnabled(false));
  EXPECT_EQ(in_.State(), TWaveInState::wsClosed);
}

TEST_F(WaveCaptureTest, PlayingAFileClosesTheDeviceFirst) {
  in_.SetAutoStart(true);
  in_.SetEnabled(true);
  ASSERT_TRUE(PumpOpen());
  const test::TempDir dir;
  const std::string path =
      test::WriteFile(dir / "in.wav", PcmWav({.Channels = 2}, Samples16(Ramp(16)))).string();
  journal_.clear();
  // With 4 frames per buffer, the 8 stereo frames of the file make the two blocks expected below.
  in_.SetBufferSamples(4);  // closes, reopens
  ASSERT_TRUE(PumpOpen());
  journal_.clear();
  // Pumping may already have delivered captured blocks. Clearing them with the journal leaves just
  // what PlayFile causes, since nothing is pumped in between.
  blocks_.clear();
  in_.PlayFile(path, 0, 0);
  // Shows the order: the device is closed before the first read of the file. Both reads fall under
  // one data entry.
  EXPECT_EQ(journal_, (Journal{"close", "data"}));
  EXPECT_FALSE(in_.Enabled());
  EXPECT_EQ(in_.State(), TWaveInState::wsClosed);
  // The rate of the last file stays in effect after playback, until a device is opened again.
  EXPECT_EQ(in_.SampleRate(), 11025);
  ASSERT_EQ(blocks_.size(), 2u);
  EXPECT_EQ(blocks_[0].Header.User, kFilePlaybackUser);

  // Capture reports its own rate again once the device is open.
  in_.SetEnabled(true);
  EXPECT_EQ(in_.SampleRate(), 44100);
}

TEST_F(WaveCaptureTest, DestructionClosesTheDeviceWithoutRaisingEvents) {
  int closes = 0;
  {
    TWaveIn in;
    in.SetOnClose([&](TWaveIn*) { ++closes; });
    in.SetAutoStart(true);
    in.SetEnabled(true);
    // Waits until capture really runs, so the destructor has an open and started device to close.
    ASSERT_TRUE(test::Pump(in.Dispatcher(), [&] { return in.State() == TWaveInState::wsRunning; }));
  }
  // Handlers may refer to objects that are already gone when the owner is destroyed, so code that
  // needs the close event must disable capture first.
  EXPECT_EQ(closes, 0);
}

}  // namespace
}  // namespace pellmark::dsp
