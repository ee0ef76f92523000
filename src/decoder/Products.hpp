#pragma once
// The products of a NOAA APT decode (see ProductList.hpp for the files), made from the
// picture's two image fields held in memory, optionally noise-reduced, and the telemetry.
//
// Rows are those of the main image minus the faded ends (Crop.hpp), and the telemetry that
// calibrates them is read from those rows alone; a northbound pass is turned by 180° as the
// main image is. The per-channel images are exactly the fields of the main image, grey for
// grey. The infrared field (the one whose channel identification says
// 3B, 4 or 5; field B when the wedges cannot tell) is calibrated from the telemetry with the
// satellite's published coefficients (Calibration.hpp): the thermometer wedges 10 .. 13 give
// the blackbody temperature, the back-scan wedge 15 the blackbody's count and the field's
// space strip the count of cold space. Without a telemetry frame there is no calibration:
// -thermal.png and -temperature.png are then not written, with a warning, and -colour.png
// takes the cold from the infrared grey. A night pass (both fields infrared) has no
// -colour.png, with a warning. -mcir.png is not written here: it needs the map's placement,
// which comes later (McirImage.hpp); asked for, it has its temperatures made here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decoder/AtomicOutput.hpp"
#include "decoder/Calibration.hpp"
#include "decoder/Contrast.hpp"
#include "decoder/Crop.hpp"
#include "decoder/LinePicture.hpp"
#include "decoder/Palettes.hpp"
#include "decoder/RowSource.hpp"
#include "decoder/Telemetry.hpp"

namespace pellmark::decoder {

// Both image fields of every line, 909 words each.
class TAptFields {
 public:
  explicit TAptFields(const TLinePicture& picture);

  size_t Lines() const { return lines_; }
  // Field 0 is A, 1 is B: Lines() rows of 909 words.
  const float* Field(int which) const { return fields_[which].data(); }
  const float* Row(int which, size_t line) const;
  void ReduceNoise();

 private:
  size_t lines_;
  std::vector<float> fields_[2];
};

struct TProductInputs {
  const TLinePicture& Picture;
  const TAptFields& Fields;
  const std::vector<float>& SyncStrengths;
  const TGreyMap& Map;
  TLevels Levels;
  bool Northbound = false;
  std::string Satellite;  // M:<model>, --satellite, else the matched pass's; may be empty
  // As TJob's: never replace a file of a product's name. A product whose file is there is not
  // written again and is listed in Kept: one left by a decode of this recording that was
  // killed before its picture, or the user's, stays as it is either way.
  bool KeepExisting = false;
  // The main image's grey, Picture's lines as received, 2080 words each: the equalised picture
  // takes the columns between its fields from it. Without it they are read from Picture.
  const uint8_t* MainGrey = nullptr;
};

struct TProductResult {
  TCrop Crop;
  std::optional<TTelemetry> Telemetry;
  std::vector<std::string> Notes;  // what the user should know about the calibration
  // Written and waiting for Commit, in the order of kProductNames.
  std::vector<std::unique_ptr<TAtomicOutput>> Outputs;
  std::vector<std::string> Names;  // every product asked for that is there once committed
  std::vector<std::string> Kept;   // those of Names that were there already
  // With the temperature or the mcir product and a calibration: the infrared field's brightness
  // temperature in kelvin, every line of the picture as received (not turned or cropped), NaN
  // where a word has none.
  std::vector<float> Kelvin;
  // With the thermal and the colour product: the colour of every word, as Kelvin; black where
  // a thermal word has no temperature.
  std::vector<TRgb> Thermal, Colour;
};

// The file of a product (its suffix in kProductNames) beside `output`: NAME.png gives
// NAME-thermal.png.
std::string ProductFileName(const std::string& output, std::string_view suffix);

// Writes the products asked for beside `output` (NAME.png gives NAME-thermal.png, ...) to
// temporary files; the caller commits them once everything is written. Products that cannot be
// made add a line to warnings.
TProductResult WriteAptProducts(const std::string& output, uint32_t products, const TProductInputs& in,
                                std::vector<std::string>& warnings);

// The histogram-equalising map of a field's rows [first, last): grey = 255 times the share of
// the field's words below the value (plus half of those equal to it).
class TEqualiser {
 public:
  TEqualiser(const float* field, int width, size_t first, size_t last);
  uint8_t operator()(float value) const;

 private:
  static constexpr int kBins = 65536;
  float low_ = 0, scale_ = 0;
  std::vector<uint8_t> grey_;
};

}  // namespace pellmark::decoder
