#include "decoder/LrptDecode.hpp"

#include <algorithm>
#include <array>
#include <complex>
#include <filesystem>
#include <memory>
#include <optional>

#include "decoder/AtomicOutput.hpp"
#include "decoder/DecodeError.hpp"
#include "decoder/LrptMap.hpp"
#include "decoder/Palettes.hpp"
#include "decoder/Products.hpp"
#include "image/PngWriter.hpp"
#include "lrpt/Interleaving.hpp"
#include "lrpt/IqReader.hpp"
#include "lrpt/LrptDecoder.hpp"

namespace pellmark::decoder {

namespace {

using lrpt::kPixelsPerLine;

// Long enough for a few units in every mode once the loops are in, short enough that trying
// every mode at a few places costs a small share of a pass.
constexpr double kProbeSeconds = 3.0;
// Units passing Reed-Solomon that settle the mode: one alone could be luck of the pull-in.
constexpr double kProbeGoodUnits = 2;
constexpr lrpt::TLrptMode kModes[] = {lrpt::TLrptMode::lmOqpsk72, lrpt::TLrptMode::lmQpsk72,
                                      lrpt::TLrptMode::lmOqpsk80};
// Infrared channels, the thermal window first.
constexpr int kInfrared[] = {5, 4, 6};
constexpr std::string_view kEqualisedSuffix = "-eq.png";
constexpr std::string_view kThermalSuffix = "-thermal.png";

std::string ChannelFileName(const std::string& output, int channel) {
  return ProductFileName(output, "-channel-" + std::to_string(channel) + ".png");
}

lrpt::TIqSource Source(const TJob& job, const TDecodeSettings& settings) {
  lrpt::TIqSource source;
  source.path = job.Input;
  if (!job.IqFormat.empty()) {
    source.format = lrpt::ParseIqFormat(job.IqFormat);
    if (!source.format) {
      throw EDecodeError(job.Input + ": \"" + job.IqFormat +
                         "\" is no I/Q sample format (s8, u8, s16 or f32)");
    }
  }
  source.sample_rate = job.IqSampleRate;
  // Pellmark's one-string form has no options: there a raw file's rate comes as its true rate.
  // A WAV's header says its own.
  if (!source.sample_rate && (source.format || lrpt::IqFormatFromExtension(job.Input)))
    source.sample_rate = settings.TrueRate;
  return source;
}

// Decodes `count` samples from `start` in the given mode.
std::unique_ptr<lrpt::TLrptDecoder> DecodeStretch(lrpt::TIqReader& reader, lrpt::TLrptMode mode,
                                                  uint64_t start, uint64_t count,
                                                  std::vector<std::complex<float>>& buffer) {
  lrpt::TLrptConfig config;
  config.sample_rate = reader.SampleRate();
  config.mode = mode;
  auto decoder = std::make_unique<lrpt::TLrptDecoder>(config);
  reader.Seek(start);
  while (count > 0) {
    const size_t got =
        reader.Read(buffer.data(), static_cast<size_t>(std::min<uint64_t>(count, buffer.size())));
    if (got == 0) break;
    decoder->Push({buffer.data(), got});
    count -= got;
  }
  decoder->Finish();
  return decoder;
}

// How surely a stretch decoded in its mode: units that passed Reed-Solomon, or in the
// interleaved mode, whose deinterleaver holds the first units back for longer than a probe,
// the units' worth of blocks its unique words framed.
double ProbeScore(const lrpt::TLrptDecoder& decoder) {
  const double units = static_cast<double>(decoder.GoodUnits());
  const double framed = static_cast<double>(decoder.Counts().interleaved_blocks) *
                        static_cast<double>(lrpt::kInterleavedBlockBits) / lrpt::kCaduCodedBits;
  return std::max(units, framed);
}

struct TRoad {
  lrpt::TLrptMode mode = kModes[0];
  std::unique_ptr<lrpt::TLrptDecoder> decoder;  // of the whole recording
};

// Tries the modes on stretches of the recording: its middle, where a pass is strongest, then
// its quarters. A recording no longer than a stretch is decoded whole in each mode, and the
// best of those is the decode.
TRoad DecodeRecording(lrpt::TIqReader& reader, std::vector<std::complex<float>>& buffer) {
  const uint64_t total = reader.Samples();
  const uint64_t window =
      std::min<uint64_t>(total, static_cast<uint64_t>(kProbeSeconds * reader.SampleRate()));
  // Half the units a stretch can hold: no other mode decodes a signal that well, so the rest
  // need not be tried.
  const auto convincing = [&](lrpt::TLrptMode mode, uint64_t samples, double score) {
    const double units = static_cast<double>(samples) / reader.SampleRate() * lrpt::LrptSymbolRate(mode) * 2 /
                         static_cast<double>(lrpt::kCaduCodedBits);
    return score >= units / 2;
  };
  TRoad road;
  double best = 0;
  if (total <= 2 * window) {
    for (const lrpt::TLrptMode mode : kModes) {
      std::unique_ptr<lrpt::TLrptDecoder> decoder = DecodeStretch(reader, mode, 0, total, buffer);
      const double score = ProbeScore(*decoder);
      if (!road.decoder || score > best) {
        best = score;
        road = {mode, std::move(decoder)};
      }
      if (convincing(mode, total, score)) break;
    }
    return road;
  }
  for (const uint64_t centre : {total / 2, total / 4, 3 * total / 4}) {
    for (const lrpt::TLrptMode mode : kModes) {
      const double score = ProbeScore(*DecodeStretch(reader, mode, centre - window / 2, window, buffer));
      if (score > best) {
        best = score;
        road.mode = mode;
      }
      if (convincing(mode, window, score)) break;
    }
    if (best >= kProbeGoodUnits) break;
  }
  road.decoder = DecodeStretch(reader, road.mode, 0, total, buffer);
  return road;
}

struct TComposite {
  std::vector<int> channels;  // red, green, blue; or one for grey
  std::string name;
};

std::optional<int> InfraredChannel(const lrpt::TChannelAssembler& channels) {
  for (const int c : kInfrared) {
    if (channels.HasChannel(c)) return c;
  }
  return std::nullopt;
}

TComposite ChooseComposite(const lrpt::TChannelAssembler& channels) {
  if (channels.HasChannel(1) && channels.HasChannel(2) && channels.HasChannel(3))
    return {{1, 2, 3}, "RGB of channels 1-2-3"};
  if (channels.HasChannel(1) && channels.HasChannel(2)) return {{2, 2, 1}, "RGB of channels 2-2-1"};
  if (const std::optional<int> infrared = InfraredChannel(channels))
    return {{*infrared}, "channel " + std::to_string(*infrared) + " in grey"};
  for (int c = 1; c <= lrpt::kChannelCount; ++c) {
    if (channels.HasChannel(c)) return {{c}, "channel " + std::to_string(c) + " in grey"};
  }
  return {};
}

// Rows of a channel, turned by 180 degrees for a northbound pass.
class TChannelRows {
 public:
  TChannelRows(const lrpt::TChannelAssembler& channels, bool northbound)
      : channels_(channels), northbound_(northbound), height_(channels.Height()) {}
  void operator()(int channel, uint32_t y, uint8_t* out) const {
    channels_.Row(channel, northbound_ ? height_ - 1 - y : y, out);
    if (northbound_) std::reverse(out, out + kPixelsPerLine);
  }
  uint32_t Height() const { return height_; }
  bool Northbound() const { return northbound_; }

 private:
  const lrpt::TChannelAssembler& channels_;
  bool northbound_;
  uint32_t height_;
};

// Histogram equalisation of a channel's received pixels: grey = the share of them below the
// value plus half of those equal to it, on 1..255, so black gaps (0) stay black and apart.
std::array<uint8_t, 256> EqualisingMap(const TChannelRows& rows, int channel, std::vector<uint8_t>& row) {
  std::array<uint64_t, 256> histogram{};
  for (uint32_t y = 0; y < rows.Height(); ++y) {
    rows(channel, y, row.data());
    for (const uint8_t v : row) ++histogram[v];
  }
  std::array<uint8_t, 256> map{};
  uint64_t total = 0;
  for (int v = 1; v < 256; ++v) total += histogram[v];
  uint64_t below = 0;
  for (int v = 1; v < 256; ++v) {
    const double share = total > 0 ? (static_cast<double>(below) + 0.5 * static_cast<double>(histogram[v])) /
                                         static_cast<double>(total)
                                   : 0.0;
    map[v] = static_cast<uint8_t>(1 + std::lround(254.0 * share));
    below += histogram[v];
  }
  return map;
}

// Uncalibrated: the grey is laid on the thermal scale as bright is cold, the way the
// radiometer's counts run; a gap stays black.
TRgb UncalibratedThermal(uint8_t grey) {
  if (grey == 0) return {0, 0, 0};
  const double u = grey / 255.0;
  return ThermalColour(kThermalWarmest - u * (kThermalWarmest - kThermalColdest));
}

class TOutputs {
 public:
  TOutputs(const TJob& job, TDecodeReport& report) : job_(job), report_(report) {}

  // A file written to its temporary, or none when one of the name is to be kept.
  TAtomicOutput* Open(const std::string& path) {
    std::error_code error;
    if (job_.KeepExisting && std::filesystem::exists(path, error)) {
      report_.Kept.push_back(path);
      return nullptr;
    }
    outputs_.push_back({path, std::make_unique<TAtomicOutput>(path, job_.KeepExisting)});
    return outputs_.back().second.get();
  }
  // In the order opened: the composite is opened last.
  void Commit() {
    for (auto& [path, output] : outputs_) {
      output->Commit();
      if (path != job_.Output) report_.Products.push_back(path);
    }
  }

 private:
  const TJob& job_;
  TDecodeReport& report_;
  std::vector<std::pair<std::string, std::unique_ptr<TAtomicOutput>>> outputs_;
};

void WriteComposite(std::FILE* file, const std::string& path, const TChannelRows& rows,
                    const TComposite& composite, const std::vector<std::array<uint8_t, 256>>* maps,
                    std::vector<uint8_t>& planes) {
  const bool rgb = composite.channels.size() == 3;
  planes.resize(composite.channels.size() * kPixelsPerLine);
  image::WritePng(file, path, kPixelsPerLine, rows.Height(),
                  rgb ? image::TPngKind::Rgb8 : image::TPngKind::Grey8, [&](uint32_t y, uint8_t* row) {
                    const size_t n = composite.channels.size();
                    for (size_t c = 0; c < n; ++c) {
                      uint8_t* plane = &planes[c * kPixelsPerLine];
                      rows(composite.channels[c], y, plane);
                      if (maps != nullptr) {
                        for (int x = 0; x < kPixelsPerLine; ++x) plane[x] = (*maps)[c][plane[x]];
                      }
                    }
                    for (int x = 0; x < kPixelsPerLine; ++x) {
                      for (size_t c = 0; c < n; ++c) row[n * x + c] = planes[c * kPixelsPerLine + x];
                    }
                  });
}

std::string ChannelList(const lrpt::TChannelAssembler& channels) {
  std::string text;
  for (int c = 1; c <= lrpt::kChannelCount; ++c) {
    if (!channels.HasChannel(c)) continue;
    text += (text.empty() ? "" : ", ") + std::to_string(c);
  }
  return text;
}

std::string SummaryNote(const TRoad& road) {
  const lrpt::TLrptCounts& counts = road.decoder->Counts();
  const lrpt::TFrameCounts& f = counts.frames;
  const lrpt::TChannelAssembler& channels = road.decoder->Channels();
  return std::string("LRPT (") + lrpt::LrptModeName(road.mode) + "): " + std::to_string(f.units) +
         " frames, " + std::to_string(f.clean + f.corrected) + " passed Reed-Solomon (" +
         std::to_string(f.corrected) + " corrected, " + std::to_string(f.bytes_corrected) + " bytes), " +
         std::to_string(f.uncorrectable) + " failed; " + std::to_string(channels.Counts().packets) +
         " image packets; " + std::to_string(channels.Lines()) + " lines of 8 rows; channels " +
         ChannelList(channels);
}

// The map on the composite as written, and the projected channels, placed by the packets'
// stamps; the picture is in already, so a map that cannot be made only says why.
void AddLrptMap(const TJob& job, const TMapRequest& request, const lrpt::TChannelAssembler& channels,
                const TChannelRows& rows, const TComposite& composite, TDecodeReport& report,
                std::vector<std::string>& warnings) {
  TMapRequest placing = request;
  placing.KeepExisting = placing.KeepExisting || job.KeepExisting;
  std::vector<uint8_t> planes(composite.channels.size() * kPixelsPerLine);
  const image::TRows picture = [&](uint32_t y, uint8_t* row) {
    const size_t n = composite.channels.size();
    for (size_t c = 0; c < n; ++c) rows(composite.channels[c], y, &planes[c * kPixelsPerLine]);
    for (int x = 0; x < kPixelsPerLine; ++x) {
      for (size_t c = 0; c < 3; ++c) row[3 * x + c] = planes[(n == 3 ? c : 0) * kPixelsPerLine + x];
    }
  };
  try {
    const TLrptMapResult placed =
        WriteLrptMap(job.Output, placing, channels, rows.Northbound(), picture, warnings);
    report.Map = placed.Placement;
    report.MapStart = placed.Start;
    for (const std::string& name : placed.Written) {
      if (name.ends_with(".tif")) report.Projected.push_back(name);
    }
    report.Kept.insert(report.Kept.end(), placed.Kept.begin(), placed.Kept.end());
  } catch (const std::invalid_argument& e) {
    warnings.push_back(std::string("no map: ") + e.what());
  }
}

}  // namespace

bool IsLrptJob(const TJob& job) {
  // A format that does not read is still the operator's word that the file is I/Q: the
  // decode then says what is wrong with it.
  if (!job.IqFormat.empty() || job.IqSampleRate) return true;
  lrpt::TIqSource source;
  source.path = job.Input;
  return lrpt::IsIqSource(source);
}

std::vector<std::string> LrptOutputNames(const std::string& output) {
  std::vector<std::string> names;
  for (int c = 1; c <= lrpt::kChannelCount; ++c) names.push_back(ChannelFileName(output, c));
  for (int c = 1; c <= lrpt::kChannelCount; ++c) names.push_back(LrptProjectedName(output, c));
  names.push_back(ProductFileName(output, kEqualisedSuffix));
  names.push_back(ProductFileName(output, kThermalSuffix));
  return names;
}

TDecodeReport DecodeLrpt(const TJob& job, const TDecodeSettings& settings, std::vector<std::string>& warnings,
                         const TMapRequest* map) {
  std::optional<lrpt::TIqReader> reader;
  try {
    reader.emplace(Source(job, settings));
  } catch (const lrpt::EIqError& e) {
    throw EDecodeError(e.what());
  }
  std::vector<std::complex<float>> buffer(lrpt::TIqReader::kBlockSamples);
  TRoad road = DecodeRecording(*reader, buffer);
  const lrpt::TLrptDecoder& decoder = *road.decoder;
  const lrpt::TChannelAssembler& channels = decoder.Channels();
  const lrpt::TFrameCounts& frames = decoder.Counts().frames;
  if (decoder.GoodUnits() == 0) {
    throw ENoSignal(job.Input + ": no LRPT frames found (" + std::to_string(frames.units) +
                    " frames tried, none passed Reed-Solomon): not a Meteor-M LRPT recording, or too weak");
  }
  const TComposite composite = ChooseComposite(channels);
  if (composite.channels.empty() || channels.Height() == 0) {
    throw EDecodeError(job.Input + ": " + std::to_string(decoder.GoodUnits()) +
                       " LRPT frames decoded, but they hold no MSU-MR image lines");
  }

  TDecodeReport report;
  report.Written = job.Output;
  report.Kind = "Meteor LRPT";
  report.Width = kPixelsPerLine;
  report.Lines = channels.Height();
  report.Contrast = "raw";
  report.Composite = composite.name;
  if (!reader->Note().empty()) warnings.push_back(job.Input + ": " + reader->Note());
  report.Notes.push_back(SummaryNote(road));

  const TChannelRows rows(channels, settings.Northbound);
  std::vector<uint8_t> row(kPixelsPerLine), planes;
  TOutputs outputs(job, report);
  for (int c = 1; c <= lrpt::kChannelCount; ++c) {
    if (!channels.HasChannel(c)) continue;
    const std::string path = ChannelFileName(job.Output, c);
    if (TAtomicOutput* out = outputs.Open(path)) {
      image::WritePng(out->File(), path, kPixelsPerLine, rows.Height(), image::TPngKind::Grey8,
                      [&](uint32_t y, uint8_t* r) { rows(c, y, r); });
    }
  }
  if (TAtomicOutput* out = outputs.Open(ProductFileName(job.Output, kEqualisedSuffix))) {
    std::vector<std::array<uint8_t, 256>> maps;
    for (const int c : composite.channels) maps.push_back(EqualisingMap(rows, c, row));
    WriteComposite(out->File(), ProductFileName(job.Output, kEqualisedSuffix), rows, composite, &maps,
                   planes);
  }
  if (const std::optional<int> infrared = InfraredChannel(channels)) {
    const std::string path = ProductFileName(job.Output, kThermalSuffix);
    if (TAtomicOutput* out = outputs.Open(path)) {
      image::WritePng(out->File(), path, kPixelsPerLine, rows.Height(), image::TPngKind::Rgb8,
                      [&](uint32_t y, uint8_t* r) {
                        rows(*infrared, y, row.data());
                        for (int x = 0; x < kPixelsPerLine; ++x) {
                          const TRgb colour = UncalibratedThermal(row[x]);
                          std::copy(colour.begin(), colour.end(), r + 3 * x);
                        }
                      });
      report.Notes.push_back(path + " colours channel " + std::to_string(*infrared) +
                             "'s grey, bright as cold; it is not calibrated (no calibration data are "
                             "decoded), so its colours are no temperatures");
    }
  }
  std::error_code error;
  report.ImageKept = job.KeepExisting && job.CompleteExisting && std::filesystem::exists(job.Output, error);
  if (!report.ImageKept) {
    if (TAtomicOutput* out = outputs.Open(job.Output))
      WriteComposite(out->File(), job.Output, rows, composite, nullptr, planes);
  }
  outputs.Commit();
  if (map != nullptr && map->Position) AddLrptMap(job, *map, channels, rows, composite, report, warnings);
  return report;
}

}  // namespace pellmark::decoder
