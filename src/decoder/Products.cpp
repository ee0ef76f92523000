#include "decoder/Products.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <utility>

#include "decoder/AptFormat.hpp"
#include "decoder/DecodeError.hpp"
#include "decoder/NoiseFloor.hpp"
#include "decoder/NoiseReduction.hpp"
#include "decoder/Palettes.hpp"
#include "decoder/ProductList.hpp"
#include "image/PngWriter.hpp"

namespace pellmark::decoder {

namespace {

constexpr int kField = apt::kImageWords;
constexpr int kFieldColumn[2] = {apt::kImageA, apt::kImageB};
constexpr double kZeroCelsius = 273.15;
constexpr std::pair<int, int> kBetweenFields[] = {{0, apt::kImageA},
                                                  {apt::kTelemetryA, apt::kImageB - apt::kTelemetryA},
                                                  {apt::kTelemetryB, apt::kLineWords - apt::kTelemetryB}};

// The thermal image's scale bar: a strip of this many columns right of the field.
constexpr int kBarColumns = 96;
constexpr int kThermalWidth = kField + kBarColumns;
constexpr int kBarLeft = 12, kBarWidth = 20, kLabelLeft = 38, kBarMargin = 24;
constexpr int kLabelStep = 20;  // degrees between labels

// The line of the pass shown on row y of a product of rows [crop.First, crop.Last).
size_t LineOf(const TCrop& crop, bool northbound, uint32_t y) {
  return northbound ? crop.Last - 1 - y : crop.First + y;
}

// Brightness temperature of a picture level through one field's telemetry and calibration,
// from a table of quarter counts. The level goes through its amplitude first, as the wedges did.
class TTemperatureTable {
 public:
  TTemperatureTable(const TTelemetryField& field, const TInfraredCalibration& calibration, double noise)
      : floor_(noise),
        black_(field.Wedges[8]),
        per_count_(AptCount(255.0) / (field.Wedges[7] - field.Wedges[8])) {
    kelvin_.resize(kEntries);
    for (int i = 0; i < kEntries; ++i) {
      const std::optional<double> t = calibration.Kelvin(static_cast<double>(i) / kSteps + kLowest);
      kelvin_[static_cast<size_t>(i)] = t ? static_cast<float>(*t) : std::nanf("");
    }
  }
  // NaN where the level has no temperature.
  float Kelvin(float level) const {
    const double index = ((floor_.Amplitude(level) - black_) * per_count_ - kLowest) * kSteps;
    if (!(index >= 0 && index < kEntries - 1)) return std::nanf("");
    const auto i = static_cast<size_t>(index);
    const auto f = static_cast<float>(index - static_cast<double>(i));
    return kelvin_[i] + f * (kelvin_[i + 1] - kelvin_[i]);
  }

 private:
  static constexpr int kSteps = 4;
  static constexpr double kLowest = -256;
  static constexpr int kEntries = (1024 + 512) * kSteps;
  TNoiseFloor floor_;
  double black_, per_count_;
  std::vector<float> kelvin_;
};

// ThermalColour of a temperature, from a table of tenths of a kelvin.
class TThermalColours {
 public:
  TThermalColours() {
    colours_.resize(kEntries);
    for (int i = 0; i < kEntries; ++i) {
      colours_[static_cast<size_t>(i)] =
          ThermalColour(kLowest + static_cast<double>(i) / kSteps - kZeroCelsius);
    }
  }
  const TRgb& operator()(float kelvin) const {
    const float index = std::clamp((kelvin - static_cast<float>(kLowest)) * kSteps, 0.0f, kEntries - 1.0f);
    return colours_[static_cast<size_t>(index + 0.5f)];
  }

 private:
  static constexpr double kLowest = kZeroCelsius + kThermalColdest;
  static constexpr int kSteps = 10;
  static constexpr int kEntries = static_cast<int>((kThermalWarmest - kThermalColdest) * kSteps) + 1;
  std::vector<TRgb> colours_;
};

// FalseColour on a grid of 256 visible levels by 65 of coldness.
class TFalseColours {
 public:
  TFalseColours() {
    colours_.resize(256 * kColdSteps);
    for (int v = 0; v < 256; ++v) {
      for (int c = 0; c < kColdSteps; ++c) {
        colours_[static_cast<size_t>(v * kColdSteps + c)] = FalseColour(v / 255.0, c / (kColdSteps - 1.0));
      }
    }
  }
  const TRgb& operator()(float visible, float coldness) const {
    const int v = static_cast<int>(std::clamp(visible, 0.0f, 1.0f) * 255.0f + 0.5f);
    const int c = static_cast<int>(std::clamp(coldness, 0.0f, 1.0f) * (kColdSteps - 1) + 0.5f);
    return colours_[static_cast<size_t>(v * kColdSteps + c)];
  }

 private:
  static constexpr int kColdSteps = 65;
  std::vector<TRgb> colours_;
};

// Which field is infrared and how it is calibrated.
struct TInfraredField {
  int Field = 1;
  TAvhrrChannel Channel = TAvhrrChannel::Ch4;
  std::optional<TInfraredCalibration> Calibration;
  std::optional<TTemperatureTable> Table;
};

int Preference(TAvhrrChannel c) {
  return c == TAvhrrChannel::Ch4 ? 3 : c == TAvhrrChannel::Ch5 ? 2 : c == TAvhrrChannel::Ch3B ? 1 : 0;
}

std::string Fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

TInfraredField PlanInfrared(const std::optional<TTelemetry>& telemetry, const std::string& satellite,
                            std::vector<std::string>& notes) {
  TInfraredField ir;
  if (!telemetry) return ir;
  const TAvhrrChannel a = telemetry->A.Channel, b = telemetry->B.Channel;
  if (Preference(a) > Preference(b)) {
    ir.Field = 0, ir.Channel = a;
  } else if (Preference(b) > 0) {
    ir.Field = 1, ir.Channel = b;
  } else {
    notes.push_back(
        "the channel identification wedge names no infrared channel; field B is taken as channel 4");
  }
  const TSatelliteCoefficients* coefficients = satellite.empty() ? nullptr : FindSatellite(satellite);
  if (coefficients == nullptr) {
    coefficients = &DefaultSatellite();
    notes.push_back((satellite.empty()
                         ? std::string("no satellite given (M:<model>, --satellite or a matched pass)")
                         : "the satellite \"" + satellite + "\" is not in the calibration table (" +
                               SatelliteNames() + ")") +
                    ": calibrated with the " + std::string(coefficients->Name) +
                    " set; the sets differ by tenths of a kelvin in channel 4");
  }
  const TTelemetryField& field = ir.Field == 0 ? telemetry->A : telemetry->B;
  std::array<double, 4> thermometers{};
  for (int i = 0; i < 4; ++i) thermometers[static_cast<size_t>(i)] = field.WedgeCount(10 + i);
  try {
    ir.Calibration.emplace(*coefficients, ir.Channel, thermometers, field.Count(field.Space),
                           field.WedgeCount(15));
  } catch (const std::invalid_argument&) {
    notes.push_back(std::string("no calibration: ") + std::string(coefficients->Name) +
                    " has no coefficients for channel " + std::string(ChannelName(ir.Channel)) +
                    ", or its space and blackbody counts are equal");
    return ir;
  }
  ir.Table.emplace(field, *ir.Calibration, telemetry->Noise);
  notes.push_back("calibrated field " + std::string(ir.Field == 0 ? "A" : "B") + " as " +
                  std::string(coefficients->Name) + " channel " + std::string(ChannelName(ir.Channel)) +
                  ": blackbody " + Fixed(ir.Calibration->BlackbodyKelvin(), 2) + " K, space count " +
                  Fixed(field.Count(field.Space), 1) + ", blackbody count " + Fixed(field.WedgeCount(15), 1));
  return ir;
}

// Each product is written on a thread of its own, all at once: compressing them one after the
// other is most of the products' time. Files are created (and an existing one refused) in
// order on the calling thread; Finish waits for every write and raises the first failure.
// Whatever the rows read must outlive the writer, whose destructor waits too.
class TWriter {
 public:
  TWriter(const std::string& output, bool keep_existing, TProductResult& result)
      : output_(output), keep_existing_(keep_existing), result_(result) {}
  ~TWriter() {
    for (std::future<void>& write : writes_) {
      if (write.valid()) write.wait();
    }
  }
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;

  void Write(std::string_view suffix, uint32_t width, uint32_t height, image::TPngKind kind,
             image::TRows rows) {
    const std::string name = ProductFileName(output_, suffix);
    std::error_code error;
    if (keep_existing_ && std::filesystem::exists(name, error)) {
      result_.Names.push_back(name);
      result_.Kept.push_back(name);
      return;
    }
    auto out = std::make_unique<TAtomicOutput>(name, keep_existing_);
    std::FILE* file = out->File();
    result_.Outputs.push_back(std::move(out));
    result_.Names.push_back(name);
    writes_.push_back(
        std::async(std::launch::async, [file, name, width, height, kind, rows = std::move(rows)] {
          image::WritePng(file, name, width, height, kind, rows);
        }));
  }

  void Finish() {
    for (std::future<void>& write : writes_) write.get();
  }

 private:
  const std::string& output_;
  bool keep_existing_;
  TProductResult& result_;
  std::vector<std::future<void>> writes_;
};

void DrawScaleBar(std::vector<uint8_t>& rgb, int width, int height) {
  const int top = kBarMargin, bottom = height - kBarMargin;
  if (bottom - top < 2) return;
  auto row_of = [&](double celsius) {
    const double u = (celsius - kThermalColdest) / (kThermalWarmest - kThermalColdest);
    return static_cast<int>(std::lround(bottom - u * (bottom - top)));
  };
  for (int y = top; y <= bottom; ++y) {
    const double u = static_cast<double>(bottom - y) / (bottom - top);
    const TRgb c = ThermalColour(kThermalColdest + u * (kThermalWarmest - kThermalColdest));
    for (int x = kField + kBarLeft; x < kField + kBarLeft + kBarWidth; ++x) {
      std::memcpy(&rgb[3 * (static_cast<size_t>(y) * width + x)], c.data(), 3);
    }
  }
  const int scale = height >= 400 ? 2 : 1;
  const TRgb white{255, 255, 255};
  DrawText(rgb.data(), width, height, kField + kLabelLeft, 4, "^C", scale, white);
  int last_row = -1000;
  for (int t = static_cast<int>(kThermalWarmest); t >= static_cast<int>(kThermalColdest); t -= kLabelStep) {
    const int y = row_of(t);
    if (y - last_row < 9 * scale) continue;
    last_row = y;
    for (int x = kField + kBarLeft + kBarWidth; x < kField + kLabelLeft - 3; ++x) {
      std::memcpy(&rgb[3 * (static_cast<size_t>(y) * width + x)], white.data(), 3);
    }
    const std::string label = std::to_string(t);
    DrawText(rgb.data(), width, height, kField + kLabelLeft, y - 7 * scale / 2, label.c_str(), scale, white);
  }
}

}  // namespace

std::string ProductFileName(const std::string& output, std::string_view suffix) {
  std::string base = output;
  if (base.size() >= 4) {
    std::string tail = base.substr(base.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    if (tail == ".png") base.resize(base.size() - 4);
  }
  return base + std::string(suffix);
}

TAptFields::TAptFields(const TLinePicture& picture) : lines_(picture.Lines()) {
  for (int f = 0; f < 2; ++f) {
    fields_[f].resize(lines_ * kField);
    for (size_t line = 0; line < lines_; ++line) {
      picture.Columns(line, kFieldColumn[f], kField, &fields_[f][line * kField]);
    }
  }
}

const float* TAptFields::Row(int which, size_t line) const { return &fields_[which][line * kField]; }

void TAptFields::ReduceNoise() {
  std::vector<float> scratch;
  for (std::vector<float>& field : fields_) {
    decoder::ReduceNoise(field.data(), kField, static_cast<int>(lines_), scratch);
  }
}

TEqualiser::TEqualiser(const float* field, int width, size_t first, size_t last) {
  float low = 0, high = 0;
  bool any = false;
  for (size_t line = first; line < last; ++line) {
    for (int x = 0; x < width; ++x) {
      const float v = field[line * width + x];
      if (!any || v < low) low = v;
      if (!any || v > high) high = v;
      any = true;
    }
  }
  low_ = low;
  scale_ = high > low ? (kBins - 1) / (high - low) : 0;
  std::vector<uint64_t> counts(kBins, 0);
  uint64_t total = 0;
  for (size_t line = first; line < last; ++line) {
    for (int x = 0; x < width; ++x)
      ++counts[static_cast<size_t>((field[line * width + x] - low_) * scale_)], ++total;
  }
  grey_.resize(kBins);
  uint64_t below = 0;
  for (size_t b = 0; b < kBins; ++b) {
    const double share =
        total > 0 ? (static_cast<double>(below) + 0.5 * static_cast<double>(counts[b])) / total : 0;
    grey_[b] = static_cast<uint8_t>(std::min(255.0, std::floor(256.0 * share)));
    below += counts[b];
  }
}

uint8_t TEqualiser::operator()(float value) const {
  const float bin = std::clamp((value - low_) * scale_, 0.0f, static_cast<float>(kBins - 1));
  return grey_[static_cast<size_t>(bin)];
}

TProductResult WriteAptProducts(const std::string& output, uint32_t products, const TProductInputs& in,
                                std::vector<std::string>& warnings) {
  TProductResult result;
  if (products == 0) return result;
  result.Crop = FindCrop(in.SyncStrengths);
  const TCrop crop = result.Crop;
  const auto rows = static_cast<uint32_t>(crop.Last - crop.First);
  const bool north = in.Northbound;
  const TAptFields& fields = in.Fields;

  // Everything the rows read is made before the first write starts, and outlives the writer.
  const uint32_t needs_telemetry = kProductThermal | kProductTemperature | kProductColour | kProductMcir;
  TInfraredField ir;
  if (products & needs_telemetry) {
    result.Telemetry = ReadTelemetry(in.Picture, crop.First, crop.Last);
    if (!result.Telemetry) {
      result.Notes.push_back("no telemetry frame found: no calibration");
    } else {
      ir = PlanInfrared(result.Telemetry, in.Satellite, result.Notes);
    }
  }
  const float* infrared = fields.Field(ir.Field);
  auto kelvin_at = [&](size_t line, int x) { return ir.Table->Kelvin(infrared[line * kField + x]); };
  std::optional<TEqualiser> eq_a, eq_b;
  if (products & kProductEqualised) {
    eq_a.emplace(fields.Field(0), kField, crop.First, crop.Last);
    eq_b.emplace(fields.Field(1), kField, crop.First, crop.Last);
  }
  std::vector<uint8_t> thermal;
  if ((products & kProductThermal) && ir.Table) {
    const TThermalColours colours;
    result.Thermal.assign(fields.Lines() * kField, TRgb{0, 0, 0});
    for (size_t i = 0; i < result.Thermal.size(); ++i) {
      const float k = ir.Table->Kelvin(infrared[i]);
      if (!std::isnan(k)) result.Thermal[i] = colours(k);
    }
    thermal.assign(static_cast<size_t>(kThermalWidth) * rows * 3, 0);
    for (uint32_t y = 0; y < rows; ++y) {
      const TRgb* line = &result.Thermal[LineOf(crop, north, y) * kField];
      uint8_t* row = &thermal[static_cast<size_t>(y) * kThermalWidth * 3];
      for (int x = 0; x < kField; ++x) std::memcpy(row + 3 * x, line[north ? kField - 1 - x : x].data(), 3);
    }
    DrawScaleBar(thermal, kThermalWidth, static_cast<int>(rows));
  }
  if ((products & (kProductTemperature | kProductMcir)) && ir.Table) {
    result.Kelvin.resize(fields.Lines() * kField);
    for (size_t i = 0; i < result.Kelvin.size(); ++i) result.Kelvin[i] = ir.Table->Kelvin(infrared[i]);
  }
  // At night both fields carry infrared channels (3B and 4): there is no visible picture to
  // colour.
  const bool night =
      result.Telemetry && IsInfrared(result.Telemetry->A.Channel) && IsInfrared(result.Telemetry->B.Channel);
  if ((products & kProductColour) && !night) {
    const TFalseColours false_colours;
    const float* visible = fields.Field(1 - ir.Field);
    const float black = in.Levels.Black, span = in.Levels.White - in.Levels.Black;
    const float inverse = span > 0 ? 1.0f / span : 0.0f;
    const TNoiseFloor floor(in.Levels.Noise);
    result.Colour.resize(fields.Lines() * kField);
    for (size_t i = 0; i < result.Colour.size(); ++i) {
      const float v = (floor.Amplitude(visible[i]) - black) * inverse;
      float cold;
      if (ir.Table) {
        const float k = ir.Table->Kelvin(infrared[i]);
        cold = std::isnan(k) ? 1.0f : static_cast<float>(Coldness(k - kZeroCelsius));
      } else {
        cold = static_cast<float>(ColdnessOfGrey((floor.Amplitude(infrared[i]) - black) * inverse));
      }
      result.Colour[i] = false_colours(v, cold);
    }
  }

  TWriter writer(output, in.KeepExisting, result);
  for (int f = 0; f < 2; ++f) {
    if (!(products & (f == 0 ? kProductChannelA : kProductChannelB))) continue;
    writer.Write(f == 0 ? "-channel-a.png" : "-channel-b.png", kField, rows, image::TPngKind::Grey8,
                 [&, f](uint32_t y, uint8_t* row) {
                   const float* source = fields.Row(f, LineOf(crop, north, y));
                   for (int x = 0; x < kField; ++x) row[x] = in.Map(source[north ? kField - 1 - x : x]);
                 });
  }

  if (products & kProductEqualised) {
    writer.Write("-eq.png", apt::kLineWords, rows, image::TPngKind::Grey8,
                 [&, line = std::vector<float>(apt::kLineWords),
                  grey = std::vector<uint8_t>(apt::kLineWords)](uint32_t y, uint8_t* row) mutable {
                   const size_t source = LineOf(crop, north, y);
                   // Only the columns between the fields come from the picture, as the main
                   // image shows them.
                   for (const auto& [first, count] : kBetweenFields) {
                     if (in.MainGrey != nullptr) {
                       std::copy_n(in.MainGrey + source * apt::kLineWords + first, count,
                                   grey.data() + first);
                       continue;
                     }
                     in.Picture.Columns(source, first, count, line.data() + first);
                     for (int i = first; i < first + count; ++i) grey[i] = in.Map(line[i]);
                   }
                   for (int f = 0; f < 2; ++f) {
                     const TEqualiser& eq = f == 0 ? *eq_a : *eq_b;
                     const float* field = fields.Row(f, source);
                     for (int x = 0; x < kField; ++x) grey[kFieldColumn[f] + x] = eq(field[x]);
                   }
                   for (int i = 0; i < apt::kLineWords; ++i)
                     row[i] = grey[north ? apt::kLineWords - 1 - i : i];
                 });
  }

  if (products & kProductThermal) {
    if (!ir.Table) {
      warnings.push_back("-thermal.png not written: the pass has no calibration");
    } else {
      writer.Write("-thermal.png", kThermalWidth, rows, image::TPngKind::Rgb8, [&](uint32_t y, uint8_t* row) {
        std::memcpy(row, &thermal[static_cast<size_t>(y) * kThermalWidth * 3],
                    static_cast<size_t>(kThermalWidth) * 3);
      });
    }
  }

  if (products & kProductTemperature) {
    if (!ir.Table) {
      warnings.push_back("-temperature.png not written: the pass has no calibration");
    } else {
      writer.Write("-temperature.png", kField, rows, image::TPngKind::Grey16, [&](uint32_t y, uint8_t* row) {
        const size_t line = LineOf(crop, north, y);
        for (int x = 0; x < kField; ++x) {
          const float k = kelvin_at(line, north ? kField - 1 - x : x);
          const long v = std::isnan(k) ? 0 : std::clamp(static_cast<long>(100.0f * k + 0.5f), 1L, 65535L);
          image::PutGrey16(row, static_cast<uint32_t>(x), static_cast<uint16_t>(v));
        }
      });
    }
  }

  if ((products & kProductColour) && night) {
    warnings.push_back("-colour.png not written: both fields are infrared channels (a night pass)");
  } else if (products & kProductColour) {
    writer.Write("-colour.png", kField, rows, image::TPngKind::Rgb8, [&](uint32_t y, uint8_t* row) {
      const TRgb* line = &result.Colour[LineOf(crop, north, y) * kField];
      for (int x = 0; x < kField; ++x) std::memcpy(row + 3 * x, line[north ? kField - 1 - x : x].data(), 3);
    });
  }
  writer.Finish();
  return result;
}

}  // namespace pellmark::decoder
