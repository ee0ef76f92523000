#pragma once
// The decoder's pictures laid onto a latitude/longitude grid (maps/Projection.hpp), written as
// GeoTIFF beside the picture:
//   NAME-channel-a.tif    field A, 8-bit, the grey of the main image
//   NAME-channel-b.tif    field B
//   NAME-temperature.tif  the infrared field's brightness temperature, 32-bit float kelvin
//                         (only when the temperature product is made)
//   NAME-scan.tif         how each cell was seen, 16-bit: band 1 the word of the field it
//                         takes (454 at nadir), band 2 the line after the first; 65535 where
//                         the swath did not see. A day's
//                         mosaic takes each place from the pass that saw it nearest nadir,
//                         and away from the pass's ends, by these alone, so it needs nothing
//                         but the files in the destination to be made again the same.
//   NAME-thermal.tif, NAME-colour.tif, NAME-mcir.tif
//                         the colour products, RGB (each only when its product is made)
// Grey 0, 0 K and black mark the cells the swath did not see (the no-data value), so the
// darkest grey, and each channel of a colour, of a seen cell is 1; a seen word the product has
// no colour for (no temperature) is unseen too. The lines are those the products keep (the noisy ends left
// out), placed where the map was placed. Each file carries the satellite, the first line's time and the
// element set's epoch as metadata items.
#include <string>
#include <string_view>
#include <vector>

#include "decoder/Contrast.hpp"
#include "decoder/Crop.hpp"
#include "decoder/MapRequest.hpp"
#include "decoder/Palettes.hpp"
#include "decoder/Products.hpp"

namespace pellmark::decoder {

// "dest/name.png" and "-channel-a" give "dest/name-channel-a.tif".
std::string ProjectedFileName(const std::string& output, std::string_view product);
// Every file the projection may write beside `output`.
std::vector<std::string> ProjectedFileNames(const std::string& output);

struct TProjectedInputs {
  const TAptFields& Fields;
  const TGreyMap& Map;
  TCrop Crop;
  double Start = 0;  // Unix seconds of the picture's first line, as placed
  // Brightness temperatures per word (TProductResult::Kelvin); empty: no temperature file.
  const std::vector<float>& Kelvin;
  bool KeepExisting = false;
  // Per word as Kelvin (TProductResult::Thermal, ::Colour, McirColours); null or empty: no file.
  const std::vector<TRgb>* Thermal = nullptr;
  const std::vector<TRgb>* Colour = nullptr;
  const std::vector<TRgb>* Mcir = nullptr;
};

struct TProjectedResult {
  std::vector<std::string> Written, Kept;
};

// Throws EDecodeError when a file cannot be written; nothing is written for a request without
// a position, or for fewer than two lines kept.
TProjectedResult WriteProjectedImages(const std::string& output, const TMapRequest& request,
                                      const TProjectedInputs& in, std::vector<std::string>& warnings);

}  // namespace pellmark::decoder
