#pragma once
// What the decoder job hands to Dunmerrow, built from the recording, its matched pass and the
// decoder parameter entries. The pieces are never quoted: the decoder receives
//   recording path, " ", output image name, " ", parameter string
// as one argument, and tells them apart by how the output is named.
#include <string>
#include <string_view>
#include <vector>

#include "analysis/SatelliteClasses.hpp"
#include "passlist/PassDetails.hpp"

namespace pellmark::batch {

using passlist::TPassDetails;

// " M:NOAA12", " M:NOAA14" or " M:NOAA15" when the satellite name contains "NOAA 12",
// "NOAA 14" or "NOAA 15" anywhere, tested in that order with a later hit winning; else empty.
std::string ModelSuffix(std::string_view satellite);

// The entry at the pass's class code × 2 + (1 northbound, 0 southbound), followed by the model
// suffix; the suffix alone when there is no entry at that index. Empty means: do not decode.
// The index follows the class of the pass, not the one the analyser named.
std::string DecoderParameterString(const std::vector<std::string>& params, const TPassDetails& pass);

// What a run asks of the decoder beyond the stored entries, for that run only.
struct TRunRequest {
  std::string Products;  // a product list (checked by the caller); empty: as the entries say
  bool Redo = false;     // decode recordings whose image is there, replacing what was written
};

// The decoder token that asks for a decode over an earlier one's files.
inline constexpr std::string_view kRedoToken = "O";

// The parameter string for the run: empty stays empty (not decoded); with products, the
// entry's own P: tokens give way to one "P:" + products at the end (the decoder adds up every
// P: token it gets); with redo, kRedoToken at the end.
std::string RunParameterString(std::string_view parameters, const TRunRequest& request);

// DestinationName of the recording's path with ".jpg" (classes other than NOAA), ".png" (a
// NOAA recording) or no extension (a bitmap, which is NOAA), in dest.
std::string OutputImageName(std::string_view path, analysis::TSatelliteClass analysed, bool bitmap,
                            std::string_view dest);

// The overlay files the tracker writes in the pass folder, by their endings.
inline constexpr std::string_view kOverlayImage = "ovl.bmp";
inline constexpr std::string_view kOverlayText = "ovl.txt";
inline constexpr std::string_view kOverlayPassData = "pass.dat";

}  // namespace pellmark::batch
