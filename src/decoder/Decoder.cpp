#include "decoder/Decoder.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "decoder/AptFormat.hpp"
#include "decoder/AptSync.hpp"
#include "decoder/AtomicOutput.hpp"
#include "decoder/BmpReader.hpp"
#include "decoder/Contrast.hpp"
#include "decoder/DecodeError.hpp"
#include "decoder/EnvelopeResampler.hpp"
#include "decoder/EnvelopeStore.hpp"
#include "decoder/LinePicture.hpp"
#include "decoder/LrptDecode.hpp"
#include "decoder/MapImages.hpp"
#include "decoder/McirImage.hpp"
#include "decoder/NoiseReduction.hpp"
#include "decoder/ProductList.hpp"
#include "decoder/Products.hpp"
#include "decoder/ProjectedImages.hpp"
#include "decoder/TemplateSync.hpp"
#include "decoder/WavReader.hpp"
#include "image/JpegWriter.hpp"
#include "image/PngWriter.hpp"

namespace pellmark::decoder {

namespace {

// The envelope's band: the picture's finest detail is 2080 Hz (alternate words); what passes
// above 2000 Hz is mostly noise and the image of the carrier's second harmonic.
constexpr double kCutoffHz = 2000.0;
constexpr int kPictureOversampling = 2;
constexpr double kMaxRateCorrection = 0.05;
constexpr size_t kBlockFrames = 65536;
constexpr int kJpegQuality = 90;

enum class TOutputKind { Png, Jpeg, Bitmap };

TOutputKind OutputKind(const std::string& output) {
  const size_t slash = output.find_last_of('/');
  const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (name.empty()) throw core::TUsageError("the output name \"" + output + "\" has no file name");
  if (dot == std::string::npos || dot == 0) return TOutputKind::Bitmap;
  std::string extension = name.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (extension == ".png") return TOutputKind::Png;
  if (extension == ".jpg" || extension == ".jpeg") return TOutputKind::Jpeg;
  throw core::TUsageError(
      "the output name \"" + output + "\" ends in \"" + extension +
      "\"; it must end in \".png\" (NOAA), \".jpg\" (other classes) or have no extension (a bitmap)");
}

// The AM envelope of the 2400 Hz sub-carrier at `oversampling` x 4160 samples a second of true
// time, appended to `envelope` a block of the recording at a time; after each block `taken` may
// empty it. A recording of fewer samples a second than that is not oversampled: `oversampling`
// becomes 1 before the first block is taken.
template <class TTaken>
void StreamEnvelope(TWavReader& wav, const std::string& input, const TDecodeSettings& settings,
                    std::vector<std::string>& warnings, int& oversampling, std::vector<float>& envelope,
                    TTaken&& taken) {
  double rate = wav.Info().SampleRate;
  if (settings.TrueRate) {
    if (std::abs(*settings.TrueRate / rate - 1) <= kMaxRateCorrection) {
      rate = *settings.TrueRate;
    } else {
      warnings.push_back("ignoring F" + std::to_string(std::lround(*settings.TrueRate)) +
                         ": it is too far from the recording's rate of " +
                         std::to_string(wav.Info().SampleRate) + " Hz");
    }
  }
  const double cutoff = std::min(kCutoffHz, 0.95 * rate / 2 - apt::kCarrierHz);
  if (cutoff < 500 || rate < apt::kWordRate) {
    throw EDecodeError(input + ": its sample rate of " + std::to_string(wav.Info().SampleRate) +
                       " Hz is too low for a 2400 Hz sub-carrier");
  }
  if (oversampling * apt::kWordRate > rate) oversampling = 1;
  TEnvelopeResampler resampler(rate, oversampling * apt::kWordRate, apt::kCarrierHz, cutoff);
  std::vector<float> block(kBlockFrames);
  envelope.reserve(envelope.size() +
                   static_cast<size_t>(kBlockFrames * oversampling * apt::kWordRate / rate) + 64);
  while (const size_t n = wav.Read(block.data(), block.size())) {
    resampler.Push(block.data(), n, envelope);
    taken(envelope);
  }
  resampler.Finish(envelope);
  taken(envelope);
  if (wav.Info().Truncated) warnings.push_back(wav.TruncationNote());
}

// The whole envelope in memory: the AM classes' pictures are read from it directly.
std::vector<float> ReadEnvelope(const std::string& input, const TDecodeSettings& settings,
                                std::vector<std::string>& warnings) {
  TWavReader wav(input);
  std::vector<float> envelope;
  if (wav.Info().Frames > 0) {
    envelope.reserve(
        static_cast<size_t>(static_cast<double>(wav.Info().Frames) * apt::kWordRate / wav.Info().SampleRate) +
        64);
  }
  int oversampling = 1;
  StreamEnvelope(wav, input, settings, warnings, oversampling, envelope, [](std::vector<float>&) {});
  return envelope;
}

// A NOAA pass's envelope goes to two spills as it is made; only a block is held at a time. The
// line sync reads it at one sample a word (`words`). The picture reads it at two a word
// (`picture`): a word's middle falls anywhere between two samples, and at one sample a word,
// whose Nyquist frequency is the picture's finest detail, reading between them blurs every
// pair of words; at two a word that detail lies at half the Nyquist frequency, where an
// interpolating kernel still keeps it. Every other sample of the finer envelope is the
// coarser one's. Returns the picture envelope's samples a word: 1 for a recording of too few
// samples a second to give two.
int SpillEnvelope(const std::string& input, const TDecodeSettings& settings,
                  std::vector<std::string>& warnings, TEnvelopeSpill& words, TEnvelopeSpill& picture) {
  TWavReader wav(input);
  std::vector<float> block, even;
  even.reserve(kBlockFrames);
  size_t made_so_far = 0;
  int oversampling = kPictureOversampling;
  StreamEnvelope(wav, input, settings, warnings, oversampling, block, [&](std::vector<float>& made) {
    picture.Append(made.data(), made.size());
    const auto step = static_cast<size_t>(oversampling);
    even.clear();
    for (size_t i = (step - made_so_far % step) % step; i < made.size(); i += step) even.push_back(made[i]);
    words.Append(even.data(), even.size());
    made_so_far += made.size();
    made.clear();
  });
  words.Seal();
  picture.Seal();
  return oversampling;
}

TRowSource PictureRows(const TLinePicture& picture, const TGreyMap& map, bool northbound,
                       std::vector<float>& line) {
  line.resize(static_cast<size_t>(picture.Width()));
  return [&picture, &map, northbound, &line](uint32_t y, uint8_t* row) {
    const size_t lines = picture.Lines();
    const int width = picture.Width();
    picture.Columns(northbound ? lines - 1 - y : y, 0, width, line.data());
    if (northbound) {
      for (int i = 0; i < width; ++i) row[i] = map(line[width - 1 - i]);
    } else {
      for (int i = 0; i < width; ++i) row[i] = map(line[i]);
    }
  };
}

TLevels Levels(const TLinePicture& picture, const std::vector<TColumnSpan>& spans,
               const TDecodeSettings& settings, std::string& contrast) {
  if (settings.Contrast == 0) {
    contrast = "raw";
    return RawLevels(picture, spans);
  }
  if (picture.Width() == apt::kLineWords) {
    if (const std::optional<TLevels> wedges = WedgeLevels(picture)) {
      contrast = "telemetry wedges";
      return *wedges;
    }
  }
  contrast = "percentiles";
  return PercentileLevels(picture, spans);
}

void Report(TDecodeReport& report, const TLineTrack& track, const TLinePicture& picture) {
  report.Width = static_cast<unsigned>(picture.Width());
  report.Lines = static_cast<unsigned>(picture.Lines());
  report.SyncedLines = static_cast<unsigned>(track.Measured);
  report.Relocks = static_cast<unsigned>(track.Jumps);
}

// The map on the written picture, when one was asked for.
void AddMap(TDecodeReport& report, const TJob& job, const TMapRequest* request, const TLinePicture& picture,
            const TLineTrack& track, double seconds, bool northbound, const TRowSource& rows,
            std::vector<std::string>& warnings) {
  if (request == nullptr || request->Data == nullptr || picture.Lines() == 0) return;
  TMapRequest placing = *request;
  if (!placing.FallbackStart && placing.Modified) placing.FallbackStart = *placing.Modified - seconds;
  placing.KeepExisting = placing.KeepExisting || job.KeepExisting;
  TMapResult placed = PlaceAndWriteMap(job.Output, placing, picture, track.Starts.front() / apt::kWordRate,
                                       northbound, rows, warnings);
  report.Map = placed.Placement;
  report.MapStart = placed.Start;
  report.Kept.insert(report.Kept.end(), placed.Kept.begin(), placed.Kept.end());
}

// The map-coloured infrared, once the map is placed: its picture beside the other products
// (committed at once, before the picture), and its colours for the projection.
std::vector<TRgb> MakeMcir(const TJob& job, const TMapRequest* request, const TProductResult& products,
                           size_t lines, bool northbound, TDecodeReport& report,
                           std::vector<std::string>& warnings) {
  if (request == nullptr || request->Data == nullptr || report.Map.empty()) {
    warnings.push_back(
        "-mcir.png not written: map-coloured infrared lays the land mask under the picture, and the "
        "map's placement is not known (it needs the satellite, its element sets and a recording "
        "named with its minute)");
    return {};
  }
  if (products.Kelvin.empty()) {
    warnings.push_back("-mcir.png not written: the pass has no calibration");
    return {};
  }
  const maps::TAptGeometry geometry(request->Position, report.MapStart, static_cast<double>(lines), 0);
  std::vector<TRgb> colours = McirColours(*request->Data->Land, geometry, products.Kelvin, lines);
  const std::string name = ProductFileName(job.Output, "-mcir.png");
  report.Products.push_back(name);
  std::error_code error;
  if (job.KeepExisting && std::filesystem::exists(name, error)) {
    report.Kept.push_back(name);
    return colours;
  }
  const TCrop crop = products.Crop;
  constexpr int kWords = apt::kImageWords;
  TAtomicOutput output(name, job.KeepExisting);
  image::WritePng(output.File(), name, kWords, static_cast<uint32_t>(crop.Last - crop.First),
                  image::TPngKind::Rgb8, [&](uint32_t y, uint8_t* row) {
                    const size_t line = northbound ? crop.Last - 1 - y : crop.First + y;
                    const TRgb* words = &colours[line * kWords];
                    for (int x = 0; x < kWords; ++x)
                      std::memcpy(row + 3 * x, words[northbound ? kWords - 1 - x : x].data(), 3);
                  });
  output.Commit();
  return colours;
}

// The picture's file, or none when a picture that is there is to be completed, not written.
std::optional<TAtomicOutput> PictureOutput(const TJob& job, TDecodeReport& report) {
  std::error_code error;
  report.ImageKept = job.KeepExisting && job.CompleteExisting && std::filesystem::exists(job.Output, error);
  if (report.ImageKept) return std::nullopt;
  return std::optional<TAtomicOutput>(std::in_place, job.Output, job.KeepExisting);
}

// The model the parameters name wins over the pass's satellite: an operator who types one
// means it.
std::string CalibrationSatellite(const TJob& job, const TDecodeSettings& settings) {
  return settings.Model.empty() ? job.PassSatellite : settings.Model;
}

// The main image's grey, every line as received (not turned), 2080 words each: it is all of
// the picture a decode holds when it writes no products. Its fields are noise-reduced when
// asked, from `fields` when the products hold them, else a line at a time as the picture is
// read, which needs a first reading of the picture for the fields' noise.
std::vector<uint8_t> MainGrey(const TLinePicture& picture, const TAptFields* fields, const TGreyMap& map,
                              bool reduce_noise) {
  constexpr int kWidth = apt::kLineWords, kField = apt::kImageWords;
  constexpr int kFieldColumn[2] = {apt::kImageA, apt::kImageB};
  const size_t lines = picture.Lines();
  std::vector<uint8_t> grey(lines * kWidth);
  std::vector<float> line(kWidth);
  auto put = [&](size_t y, int first, int count, const float* values) {
    uint8_t* row = &grey[y * kWidth + static_cast<size_t>(first)];
    for (int i = 0; i < count; ++i) row[i] = map(values[i]);
  };
  if (fields != nullptr || !reduce_noise) {
    for (size_t y = 0; y < lines; ++y) {
      picture.Columns(y, 0, kWidth, line.data());
      if (fields != nullptr)
        for (int f = 0; f < 2; ++f) std::copy_n(fields->Row(f, y), kField, line.data() + kFieldColumn[f]);
      put(y, 0, kWidth, line.data());
    }
    return grey;
  }
  std::vector<TFieldNoiseMeter> meters(2, TFieldNoiseMeter(kField));
  for (size_t y = 0; y < lines; ++y) {
    for (int f = 0; f < 2; ++f) {
      picture.Columns(y, kFieldColumn[f], kField, line.data());
      meters[static_cast<size_t>(f)].Add(line.data());
    }
  }
  std::vector<TNoiseReducer> reducers;
  size_t done[2] = {0, 0};  // lines of each field filtered and put
  for (int f = 0; f < 2; ++f) reducers.emplace_back(kField, meters[static_cast<size_t>(f)].Sigma());
  for (size_t y = 0; y < lines; ++y) {
    picture.Columns(y, 0, kWidth, line.data());
    put(y, 0, kWidth, line.data());  // the fields' columns are put again once filtered
    for (int f = 0; f < 2; ++f) {
      if (const float* filtered = reducers[static_cast<size_t>(f)].Push(line.data() + kFieldColumn[f]))
        put(done[f]++, kFieldColumn[f], kField, filtered);
    }
  }
  for (int f = 0; f < 2; ++f) {
    while (const float* filtered = reducers[static_cast<size_t>(f)].Flush())
      put(done[f]++, kFieldColumn[f], kField, filtered);
  }
  return grey;
}

TRowSource GreyRows(const std::vector<uint8_t>& grey, bool northbound) {
  return [&grey, northbound](uint32_t y, uint8_t* row) {
    constexpr size_t kWidth = apt::kLineWords;
    const size_t lines = grey.size() / kWidth;
    const uint8_t* source = &grey[(northbound ? lines - 1 - y : y) * kWidth];
    if (northbound) {
      std::reverse_copy(source, source + kWidth, row);
    } else {
      std::copy_n(source, kWidth, row);
    }
  };
}

// How far a picture's columns are read as they were at one sample a word, which averages the
// noise of the two samples a word falls between, rather than sharply between them: the detail
// that sharp reading keeps is worth its noise down to about 15 dB (white 15 times the
// envelope's noise), and costs more than it gives below 10 dB; in between, a blend. Only the
// wedges measure the noise: a picture with no telemetry is read sharply.
float PictureSmoothing(const TLevels& levels) {
  constexpr double kSharpFrom = 15, kSmoothBelow = 10;
  if (!(levels.Noise > 0)) return 0.0f;
  const double snr = (levels.White - levels.Black) / levels.Noise;
  return static_cast<float>(std::clamp((kSharpFrom - snr) / (kSharpFrom - kSmoothBelow), 0.0, 1.0));
}

TDecodeReport DecodeApt(const TJob& job, const TDecodeSettings& settings, std::vector<std::string>& warnings,
                        const TMapRequest* map_request) {
  TEnvelopeSpill envelope(job.Output), fine_envelope(job.Output);
  const int oversampling = SpillEnvelope(job.Input, settings, warnings, envelope, fine_envelope);
  const TLineTrack track = FindAptLines(envelope, job.Input);
  TLinePicture picture(fine_envelope, track, apt::kLineWords, oversampling);
  TDecodeReport report;
  report.Written = job.Output;
  report.Kind = "NOAA APT";
  Report(report, track, picture);
  report.LinesPerSecond = 2;
  const std::vector<TColumnSpan> channels = {{apt::kImageA, apt::kImageWords},
                                             {apt::kImageB, apt::kImageWords}};
  const TLevels levels = Levels(picture, channels, settings, report.Contrast);
  picture.SetSmoothing(PictureSmoothing(levels));
  const TGreyMap map(levels, settings.Gamma);
  std::optional<TAtomicOutput> output = PictureOutput(job, report);
  const double seconds = static_cast<double>(envelope.Size()) / apt::kWordRate;
  const bool project = map_request != nullptr && map_request->Project;
  // The products and the projection read the fields at will; the main image alone does not
  // need them whole.
  std::optional<TAptFields> fields;
  if (settings.Products != 0 || project) {
    fields.emplace(picture);
    if (settings.NoiseReduction) fields->ReduceNoise();
  }
  const std::vector<uint8_t> grey =
      MainGrey(picture, fields ? &*fields : nullptr, map, settings.NoiseReduction);
  if (output)
    image::WritePng(output->File(), job.Output, report.Width, report.Lines, image::TPngKind::Grey8,
                    GreyRows(grey, settings.Northbound));
  if (!fields) {
    AddMap(report, job, map_request, picture, track, seconds, settings.Northbound,
           GreyRows(grey, settings.Northbound), warnings);
    report.EnvelopeHeld = envelope.LargestHeld();
    if (output) output->Commit();
    return report;
  }
  const std::vector<float> strengths = SyncStrengths(envelope, track);
  TProductResult products =
      WriteAptProducts(job.Output, settings.Products,
                       {picture, *fields, strengths, map, levels, settings.Northbound,
                        CalibrationSatellite(job, settings), job.KeepExisting, grey.data()},
                       warnings);
  // Everything is written before anything appears under its name, and the picture last.
  for (const std::unique_ptr<TAtomicOutput>& product : products.Outputs) product->Commit();
  report.Products = std::move(products.Names);
  report.Kept = std::move(products.Kept);
  report.Notes = std::move(products.Notes);
  if (settings.Products != 0) {
    report.CroppedTop = static_cast<unsigned>(products.Crop.First);
    report.CroppedBottom = static_cast<unsigned>(picture.Lines() - products.Crop.Last);
  }
  if (products.Telemetry) {
    report.ChannelA = ChannelName(products.Telemetry->A.Channel);
    report.ChannelB = ChannelName(products.Telemetry->B.Channel);
  }
  AddMap(report, job, map_request, picture, track, seconds, settings.Northbound,
         GreyRows(grey, settings.Northbound), warnings);
  std::vector<TRgb> mcir;
  if (settings.Products & kProductMcir)
    mcir = MakeMcir(job, map_request, products, picture.Lines(), settings.Northbound, report, warnings);
  if (project && !report.Map.empty()) {
    const TCrop crop = settings.Products != 0 ? products.Crop : FindCrop(strengths);
    const std::vector<float> no_kelvin;
    TProjectedResult projected = WriteProjectedImages(
        job.Output, *map_request,
        {*fields, map, crop, report.MapStart,
         (settings.Products & kProductTemperature) ? products.Kelvin : no_kelvin,
         job.KeepExisting || map_request->KeepExisting, &products.Thermal, &products.Colour, &mcir},
        warnings);
    report.Projected = std::move(projected.Written);
    report.Kept.insert(report.Kept.end(), projected.Kept.begin(), projected.Kept.end());
  }
  report.EnvelopeHeld = envelope.LargestHeld();
  if (output) output->Commit();
  return report;
}

TDecodeReport DecodeAm(const TJob& job, const TDecodeSettings& settings, std::vector<std::string>& warnings) {
  const std::vector<float> envelope = ReadEnvelope(job.Input, settings, warnings);
  const double lines_per_second = settings.LinesPerMinute ? *settings.LinesPerMinute / 60
                                                          : MeasureLinesPerSecond(envelope, apt::kWordRate);
  const double line_samples = apt::kWordRate / lines_per_second;
  const TLineTrack track = FindTemplateLines(envelope, line_samples, job.Input);
  const TLinePicture picture(envelope, track, static_cast<int>(std::lround(line_samples)));
  TDecodeReport report;
  report.Written = job.Output;
  report.Kind = "AM";
  Report(report, track, picture);
  report.LinesPerSecond = lines_per_second;
  const TGreyMap map(Levels(picture, {{0, picture.Width()}}, settings, report.Contrast), settings.Gamma);
  std::vector<float> line;
  TAtomicOutput output(job.Output, job.KeepExisting);
  image::WriteJpeg(output.File(), job.Output, report.Width, report.Lines, kJpegQuality,
                   PictureRows(picture, map, settings.Northbound, line));
  output.Commit();
  return report;
}

TDecodeReport DecodeBitmap(const TJob& job, const TDecodeSettings& settings) {
  const TGreyImage bitmap = ReadBmp(job.Input);
  const std::string written = job.Output + "-a.png";
  TDecodeReport report;
  report.Written = written;
  report.Kind = "bitmap";
  report.Width = bitmap.Width;
  report.Lines = bitmap.Height;
  report.Contrast = "none";
  const TGreyMap map(TLevels{0, 255, false}, settings.Gamma);
  const bool north = settings.Northbound;
  TAtomicOutput output(written, job.KeepExisting);
  image::WritePng(output.File(), written, bitmap.Width, bitmap.Height, image::TPngKind::Grey8,
                  [&](uint32_t y, uint8_t* row) {
                    const uint8_t* source =
                        &bitmap.Pixels[static_cast<size_t>(north ? bitmap.Height - 1 - y : y) * bitmap.Width];
                    for (uint32_t x = 0; x < bitmap.Width; ++x)
                      row[x] = map(source[north ? bitmap.Width - 1 - x : x]);
                  });
  output.Commit();
  return report;
}

// Before any work: an image must never replace the recording it comes from (by device and
// inode, so another spelling or a link of the same file counts), and replaces another file
// only when the job allows it.
void CheckOutputName(const TJob& job, const std::string& written) {
  struct stat out {};
  if (::stat(written.c_str(), &out) != 0) return;
  struct stat in {};
  if (::stat(job.Input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
    throw EDecodeError(written + ": is the recording itself; the image is never written over it");
  }
  const bool completing =
      job.CompleteExisting && written == job.Output && OutputKind(written) == TOutputKind::Png;
  if (job.KeepExisting && !completing)
    throw EDecodeError(written + ": a file of that name exists; it is left as it is");
}

}  // namespace

std::vector<std::string> DecodeOutputNames(const std::string& output) {
  switch (OutputKind(output)) {
    case TOutputKind::Png: {
      std::vector<std::string> names{output};
      for (const TProductName& product : kProductNames)
        names.push_back(ProductFileName(output, product.Suffix));
      names.push_back(MapImageName(output));
      names.push_back(MapOverlayName(output));
      for (std::string& projected : ProjectedFileNames(output)) names.push_back(std::move(projected));
      for (std::string& lrpt : LrptOutputNames(output)) {
        if (std::find(names.begin(), names.end(), lrpt) == names.end()) names.push_back(std::move(lrpt));
      }
      return names;
    }
    case TOutputKind::Jpeg:
      return {output};
    case TOutputKind::Bitmap:
      break;
  }
  return {output + "-a.png"};
}

TDecodePictures DecodePictures(const std::string& output) {
  TDecodePictures pictures;
  switch (OutputKind(output)) {
    case TOutputKind::Png:
      pictures.Image = output;
      pictures.MapOverlay = MapOverlayName(output);
      pictures.Map = MapImageName(output);
      for (const TProductName& product : kProductNames)
        pictures.Products.push_back({product.Name, ProductFileName(output, product.Suffix)});
      break;
    case TOutputKind::Jpeg:
      pictures.Image = output;
      break;
    case TOutputKind::Bitmap:
      pictures.Image = output + "-a.png";
      break;
  }
  return pictures;
}

std::vector<std::string> DecodedPicturesAmong(const std::vector<std::string>& paths) {
  const auto kind = [](const std::string& path) -> std::optional<TOutputKind> {
    try {
      const TOutputKind k = OutputKind(path);
      if (k != TOutputKind::Bitmap) return k;
    } catch (const core::TUsageError&) {
      // Not a picture a decode writes (a WAV, a GeoTIFF, a text file).
    }
    return std::nullopt;
  };
  std::set<std::string> beside;
  for (const std::string& path : paths) {
    if (kind(path) != TOutputKind::Png) continue;
    for (std::string& name : DecodeOutputNames(path)) {
      if (name != path) beside.insert(std::move(name));
    }
  }
  std::vector<std::string> pictures;
  for (const std::string& path : paths) {
    if (kind(path) && beside.count(path) == 0) pictures.push_back(path);
  }
  return pictures;
}

TDecodeReport Decode(const TJob& job, const TDecodeSettings& settings, std::vector<std::string>& warnings,
                     const TMapRequest* map) {
  const TOutputKind kind = OutputKind(job.Output);
  CheckOutputName(job, kind == TOutputKind::Bitmap ? job.Output + "-a.png" : job.Output);
  if (kind == TOutputKind::Png && IsLrptJob(job)) return DecodeLrpt(job, settings, warnings, map);
  if (kind != TOutputKind::Png && settings.Products != 0) {
    warnings.push_back("products are made from NOAA recordings (a .png output) only; none written");
  }
  switch (kind) {
    case TOutputKind::Png:
      return DecodeApt(job, settings, warnings, map);
    case TOutputKind::Jpeg:
      return DecodeAm(job, settings, warnings);
    case TOutputKind::Bitmap:
      break;
  }
  return DecodeBitmap(job, settings);
}

}  // namespace pellmark::decoder

namespace pellmark::decoder {

TDecodeReport RunJob(const TJob& job, std::vector<std::string>& warnings, const TMapRequest* map) {
  const TDecodeSettings settings = ParseParameters(job.Parameters, warnings);
  if (!settings.Overwrite) return Decode(job, settings, warnings, map);
  // The controller's way to have a recording decoded again: it can only speak through the
  // parameter string.
  TJob replacing = job;
  replacing.KeepExisting = false;
  if (map == nullptr) return Decode(replacing, settings, warnings, nullptr);
  TMapRequest map_replacing = *map;
  map_replacing.KeepExisting = false;
  return Decode(replacing, settings, warnings, &map_replacing);
}

}  // namespace pellmark::decoder
