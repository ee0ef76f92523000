#pragma once
// Coastlines and borders from the GSHHG/WDBII data as the Generic Mapping Tools ship it
// (Debian's gmt-gshhg-* packages): netCDF files of 10° x 10° bins, rows from the north pole
// down, columns eastward from 0°, each bin holding the pieces of shoreline (or border) that lie
// in it. A point is kept as 16-bit offsets from the bin's south-west corner in units of
// 1/65535 of the bin's side.
//
// Shorelines carry a level (1 land, 2 lake, 3 island in a lake, 4 pond in such an island), and
// each bin the level at its four corners, so the level anywhere follows from a corner and the
// shorelines crossed on the way (LandMask.hpp). Antarctica comes twice: its ice front (the
// edge a picture shows, used here) and its grounding line (level 6, left out).
//
// Reading is split in two so that the checks can be tested without a file: ReadShoreFile and
// ReadBorderFile fetch the arrays, ParseShore and ParseBorders check every count and index
// against the others and build the lines. Anything inconsistent is refused with
// EMapDataError naming the file and the fault; nothing indexes outside an array.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellmark::maps {

class EMapDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Degrees; longitude east, in [0, 360) as the data keeps it unless said otherwise.
struct TLonLat {
  double Lon = 0;
  double Lat = 0;
  friend bool operator==(const TLonLat&, const TLonLat&) = default;
};

struct TPolyline {
  int Level = 0;
  std::vector<TLonLat> Points;
};

// What shoreline and border files both store: the bins that tile the globe, where each bin's
// segments start, where each segment's points start, and the points relative to their bin.
struct TBinnedArrays {
  int BinSizeMinutes = 0;
  int BinsAcross = 0;  // in 360° of longitude
  int BinsDown = 0;    // in 180° of latitude
  std::vector<int32_t> FirstSegmentOfBin;
  std::vector<int16_t> SegmentsInBin;
  std::vector<int32_t> FirstPointOfSegment;
  std::vector<uint16_t> PointX;
  std::vector<uint16_t> PointY;
};

// The arrays of a shoreline file, as stored.
struct TShoreArrays : TBinnedArrays {
  std::vector<int16_t> CornerLevels;  // 3 bits a corner: SW << 9 | SE << 6 | NE << 3 | NW
  std::vector<int32_t> SegmentInfo;   // points << 9 | level << 6 | entry side << 3 | exit side
  std::vector<int8_t> AntarcticFlag;  // 1: a piece of Antarctica's ice front
};

// The arrays of a border file, as stored.
struct TBorderArrays : TBinnedArrays {
  std::vector<int16_t> PointsInSegment;
  std::vector<int16_t> LevelOfSegment;  // 1 national, 2 internal (states), 3 maritime
};

enum class TCorner : uint8_t { SouthWest = 0, SouthEast = 1, NorthEast = 2, NorthWest = 3 };

struct TShoreBin {
  double West = 0;  // the bin's south-west corner, degrees
  double South = 0;
  std::array<uint8_t, 4> CornerLevel{};  // by TCorner
  std::vector<TPolyline> Segments;       // shoreline pieces, grounding line left out
};

struct TShore {
  double BinDegrees = 10;
  int BinsAcross = 0;
  int BinsDown = 0;
  std::vector<TShoreBin> Bins;  // row by row from the north, west to east from 0°
  size_t PointCount = 0;
};

// Throws EMapDataError(source + ": " + fault).
TShore ParseShore(const TShoreArrays& arrays, const std::string& source);
// The border lines of the levels asked for (any of 1, 2, 3).
std::vector<TPolyline> ParseBorders(const TBorderArrays& arrays, const std::string& source,
                                    const std::vector<int>& levels);

// Throws EMapDataError naming the file: missing, not netCDF, or a variable missing or of the
// wrong type or length.
TShoreArrays ReadShoreFile(const std::filesystem::path& path);
TBorderArrays ReadBorderFile(const std::filesystem::path& path);

// Resolutions the data comes in, finest first: full, high, intermediate, low, crude.
inline constexpr std::string_view kResolutions = "fhilc";
// Where Debian installs the data.
inline constexpr const char* kDefaultDataFolder = "/usr/share/gmt-gshhg";

// The shoreline and border files of one resolution letter in folder.
std::filesystem::path ShoreFileName(const std::filesystem::path& folder, char resolution);
std::filesystem::path BorderFileName(const std::filesystem::path& folder, char resolution);

// The resolution to use: `wanted` if given and its two files are in the folder; without a
// wish the first of intermediate, low, high, crude, full that is (intermediate matches the 2
// to 7 km of a NOAA picture's words; high and full cost far more to load for nothing one can
// see). Nothing when that is not there.
std::optional<char> ChooseResolution(const std::filesystem::path& folder, std::optional<char> wanted);

}  // namespace pellmark::maps
