#include "maps/Gshhg.hpp"

#include <netcdf.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/SharedLibrary.hpp"

namespace pellmark::maps {

namespace {

constexpr int kGroundingLineLevel = 6;
constexpr double kUnitsPerBin = 65535.0;

EMapDataError Fault(const std::string& source, const std::string& what) {
  return EMapDataError(source + ": " + what);
}

// netCDF's calls, from the library opened on the first map (SharedLibrary.hpp).
struct TNetCdfCalls {
  decltype(&nc_open) open = nullptr;
  decltype(&nc_strerror) strerror = nullptr;
  decltype(&nc_close) close = nullptr;
  decltype(&nc_inq_vardimid) inq_vardimid = nullptr;
  decltype(&nc_inq_dimlen) inq_dimlen = nullptr;
  decltype(&nc_get_var_int) get_var_int = nullptr;
  decltype(&nc_inq_vartype) inq_vartype = nullptr;
  decltype(&nc_get_var_short) get_var_short = nullptr;
  decltype(&nc_get_var_schar) get_var_schar = nullptr;
  decltype(&nc_inq_varid) inq_varid = nullptr;
  decltype(&nc_inq_varndims) inq_varndims = nullptr;
};

const TNetCdfCalls& NetCdfCalls(const std::string& source) {
  static std::mutex mutex;
  static std::optional<TNetCdfCalls> calls;
  const std::lock_guard<std::mutex> lock(mutex);
  if (!calls) {
    try {
      static const platform::TSharedLibrary l(PELLMARK_NETCDF_SONAME);
      TNetCdfCalls c;
      c.open = l.Function<decltype(nc_open)>("nc_open");
      c.strerror = l.Function<decltype(nc_strerror)>("nc_strerror");
      c.close = l.Function<decltype(nc_close)>("nc_close");
      c.inq_vardimid = l.Function<decltype(nc_inq_vardimid)>("nc_inq_vardimid");
      c.inq_dimlen = l.Function<decltype(nc_inq_dimlen)>("nc_inq_dimlen");
      c.get_var_int = l.Function<decltype(nc_get_var_int)>("nc_get_var_int");
      c.inq_vartype = l.Function<decltype(nc_inq_vartype)>("nc_inq_vartype");
      c.get_var_short = l.Function<decltype(nc_get_var_short)>("nc_get_var_short");
      c.get_var_schar = l.Function<decltype(nc_get_var_schar)>("nc_get_var_schar");
      c.inq_varid = l.Function<decltype(nc_inq_varid)>("nc_inq_varid");
      c.inq_varndims = l.Function<decltype(nc_inq_varndims)>("nc_inq_varndims");
      calls = c;
    } catch (const platform::ESharedLibraryError& e) {
      throw Fault(source, std::string("no map data without netCDF: ") + e.what());
    }
  }
  return *calls;
}

// An open netCDF file, closed on every way out.
class TNetCdf {
 public:
  explicit TNetCdf(const std::filesystem::path& path) : name_(path.string()), nc_(NetCdfCalls(name_)) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
      throw Fault(name_, "no such file (the map data comes with Debian's gmt-gshhg-low)");
    const int status = nc_.open(name_.c_str(), NC_NOWRITE, &id_);
    if (status != NC_NOERR)
      throw Fault(name_, std::string("not readable as netCDF: ") + nc_.strerror(status));
  }
  ~TNetCdf() { nc_.close(id_); }
  TNetCdf(const TNetCdf&) = delete;
  TNetCdf& operator=(const TNetCdf&) = delete;

  // Stored as an array of one.
  int Scalar(const char* name) const {
    const int var = Variable(name, 1);
    int dim = 0;
    Check(nc_.inq_vardimid(id_, var, &dim), name);
    size_t length = 0;
    Check(nc_.inq_dimlen(id_, dim, &length), name);
    if (length != 1) throw Fault(name_, std::string("variable ") + name + " is not a single number");
    int value = 0;
    Check(nc_.get_var_int(id_, var, &value), name);
    return value;
  }

  // The whole of a one-dimensional variable, converted by the library to T's type; the
  // stored type must be `stored` so a file of another layout is not read as this one.
  template <typename T>
  std::vector<T> Array(const char* name, nc_type stored) const {
    const int var = Variable(name, 1);
    nc_type type = 0;
    Check(nc_.inq_vartype(id_, var, &type), name);
    if (type != stored) throw Fault(name_, std::string("variable ") + name + " has an unexpected type");
    int dim = 0;
    Check(nc_.inq_vardimid(id_, var, &dim), name);
    size_t length = 0;
    Check(nc_.inq_dimlen(id_, dim, &length), name);
    // More than any release of the data holds by far: a damaged length must not ask for
    // gigabytes.
    if (length > 50'000'000) throw Fault(name_, std::string("variable ") + name + " is implausibly long");
    std::vector<T> values(length);
    if (length == 0) return values;
    if constexpr (std::is_same_v<T, int32_t>) {
      Check(nc_.get_var_int(id_, var, values.data()), name);
    } else if constexpr (std::is_same_v<T, int16_t>) {
      Check(nc_.get_var_short(id_, var, values.data()), name);
    } else if constexpr (std::is_same_v<T, uint16_t>) {
      // Stored as signed 16-bit; the offsets are the same bits read unsigned.
      std::vector<int16_t> raw(length);
      Check(nc_.get_var_short(id_, var, raw.data()), name);
      std::transform(raw.begin(), raw.end(), values.begin(),
                     [](int16_t v) { return static_cast<uint16_t>(v); });
    } else {
      static_assert(std::is_same_v<T, int8_t>);
      Check(nc_.get_var_schar(id_, var, reinterpret_cast<signed char*>(values.data())), name);
    }
    return values;
  }

 private:
  int Variable(const char* name, int dimensions) const {
    int var = 0;
    if (nc_.inq_varid(id_, name, &var) != NC_NOERR)
      throw Fault(name_, std::string("no variable ") + name + " (not a GSHHG binned file?)");
    int count = 0;
    Check(nc_.inq_varndims(id_, var, &count), name);
    if (count != dimensions)
      throw Fault(name_, std::string("variable ") + name + " has " + std::to_string(count) + " dimensions");
    return var;
  }
  void Check(int status, const char* name) const {
    if (status != NC_NOERR)
      throw Fault(name_, std::string("cannot read ") + name + ": " + nc_.strerror(status));
  }

  std::string name_;
  const TNetCdfCalls& nc_;
  int id_ = -1;
};

struct TBinLayout {
  int Bins = 0;
  double Degrees = 0;
};

TBinLayout CheckLayout(const TBinnedArrays& a, const std::string& source) {
  const int minutes = a.BinSizeMinutes, across = a.BinsAcross, down = a.BinsDown;
  const size_t bin_arrays = a.FirstSegmentOfBin.size();
  if (minutes <= 0 || across <= 0 || down <= 0 || static_cast<long long>(minutes) * across != 360 * 60 ||
      static_cast<long long>(minutes) * down != 180 * 60)
    throw Fault(source, "the bins do not tile the globe (" + std::to_string(across) + " x " +
                            std::to_string(down) + " bins of " + std::to_string(minutes) + " minutes)");
  const int bins = across * down;
  if (bin_arrays != static_cast<size_t>(bins))
    throw Fault(source,
                "the bin arrays do not hold one entry for each of the " + std::to_string(bins) + " bins");
  return {bins, minutes / 60.0};
}

// The south-west corner of bin b, in degrees.
TLonLat BinCorner(const TBinnedArrays& a, const TBinLayout& layout, int b) {
  return {(b % a.BinsAcross) * layout.Degrees, 90.0 - (b / a.BinsAcross + 1) * layout.Degrees};
}

// The segments [first, first + count) of a bin, checked against the segment arrays: each bin
// follows the one before, so a damaged count cannot make bins share or skip segments.
void CheckBinSegments(int32_t first, int count, int32_t expected, size_t segments, int bin,
                      const std::string& source) {
  if (count < 0 || first != expected || static_cast<size_t>(first) + static_cast<size_t>(count) > segments)
    throw Fault(source, "bin " + std::to_string(bin) + " names segments outside the segment arrays");
}

std::vector<TLonLat> Points(const std::vector<uint16_t>& x, const std::vector<uint16_t>& y, int32_t first,
                            int count, double west, double south, double degrees) {
  std::vector<TLonLat> points(static_cast<size_t>(count));
  const double scale = degrees / kUnitsPerBin;
  for (int k = 0; k < count; ++k) {
    const size_t at = static_cast<size_t>(first) + static_cast<size_t>(k);
    points[static_cast<size_t>(k)] = {west + x[at] * scale, south + y[at] * scale};
  }
  return points;
}

void CheckPoints(int32_t first, int count, size_t points, size_t segment, const std::string& source) {
  if (first < 0 || count < 1 || static_cast<size_t>(first) + static_cast<size_t>(count) > points)
    throw Fault(source, "segment " + std::to_string(segment) + " names points outside the point arrays");
}

}  // namespace

TShore ParseShore(const TShoreArrays& a, const std::string& source) {
  const TBinLayout layout = CheckLayout(a, source);
  if (a.SegmentsInBin.size() != a.FirstSegmentOfBin.size() ||
      a.CornerLevels.size() != a.FirstSegmentOfBin.size())
    throw Fault(source, "the bin arrays differ in length");
  const size_t segments = a.SegmentInfo.size();
  if (a.FirstPointOfSegment.size() != segments || a.AntarcticFlag.size() != segments)
    throw Fault(source, "the segment arrays differ in length");
  if (a.PointX.size() != a.PointY.size()) throw Fault(source, "the point arrays differ in length");

  TShore shore;
  shore.BinDegrees = layout.Degrees;
  shore.BinsAcross = a.BinsAcross;
  shore.BinsDown = a.BinsDown;
  shore.Bins.resize(static_cast<size_t>(layout.Bins));
  int32_t expected = 0;
  for (int b = 0; b < layout.Bins; ++b) {
    const size_t bi = static_cast<size_t>(b);
    TShoreBin& bin = shore.Bins[bi];
    const TLonLat corner = BinCorner(a, layout, b);
    bin.West = corner.Lon;
    bin.South = corner.Lat;
    const auto corners = static_cast<uint16_t>(a.CornerLevels[bi]);
    for (int c = 0; c < 4; ++c) {
      const int level = (corners >> (9 - 3 * c)) & 7;
      if (level > 4)
        throw Fault(source, "bin " + std::to_string(b) + " has a corner of level " + std::to_string(level));
      bin.CornerLevel[static_cast<size_t>(c)] = static_cast<uint8_t>(level);
    }
    const int count = a.SegmentsInBin[bi];
    CheckBinSegments(a.FirstSegmentOfBin[bi], count, expected, segments, b, source);
    expected += count;
    for (int s = a.FirstSegmentOfBin[bi]; s < a.FirstSegmentOfBin[bi] + count; ++s) {
      const size_t si = static_cast<size_t>(s);
      const int32_t info = a.SegmentInfo[si];
      const int level = (info >> 6) & 7;
      const int points = info >> 9;
      if (level < 1 || level > kGroundingLineLevel || ((info >> 3) & 7) > 4 || (info & 7) > 4)
        throw Fault(source, "segment " + std::to_string(s) + " has a level or side out of range");
      CheckPoints(a.FirstPointOfSegment[si], points, a.PointX.size(), si, source);
      if (level == kGroundingLineLevel) continue;
      bin.Segments.push_back({level, Points(a.PointX, a.PointY, a.FirstPointOfSegment[si], points, bin.West,
                                            bin.South, layout.Degrees)});
      shore.PointCount += static_cast<size_t>(points);
    }
  }
  return shore;
}

std::vector<TPolyline> ParseBorders(const TBorderArrays& a, const std::string& source,
                                    const std::vector<int>& levels) {
  const TBinLayout layout = CheckLayout(a, source);
  if (a.SegmentsInBin.size() != a.FirstSegmentOfBin.size())
    throw Fault(source, "the bin arrays differ in length");
  const size_t segments = a.PointsInSegment.size();
  if (a.LevelOfSegment.size() != segments || a.FirstPointOfSegment.size() != segments)
    throw Fault(source, "the segment arrays differ in length");
  if (a.PointX.size() != a.PointY.size()) throw Fault(source, "the point arrays differ in length");
  std::vector<TPolyline> lines;
  int32_t expected = 0;
  for (int b = 0; b < layout.Bins; ++b) {
    const size_t bi = static_cast<size_t>(b);
    const int count = a.SegmentsInBin[bi];
    CheckBinSegments(a.FirstSegmentOfBin[bi], count, expected, segments, b, source);
    expected += count;
    const TLonLat corner = BinCorner(a, layout, b);
    for (int s = a.FirstSegmentOfBin[bi]; s < a.FirstSegmentOfBin[bi] + count; ++s) {
      const size_t si = static_cast<size_t>(s);
      const int points = a.PointsInSegment[si];
      CheckPoints(a.FirstPointOfSegment[si], points, a.PointX.size(), si, source);
      const int level = a.LevelOfSegment[si];
      if (std::find(levels.begin(), levels.end(), level) == levels.end()) continue;
      lines.push_back({level, Points(a.PointX, a.PointY, a.FirstPointOfSegment[si], points, corner.Lon,
                                     corner.Lat, layout.Degrees)});
    }
  }
  return lines;
}

namespace {

void ReadBinnedArrays(const TNetCdf& file, TBinnedArrays& a) {
  a.BinSizeMinutes = file.Scalar("Bin_size_in_minutes");
  a.BinsAcross = file.Scalar("N_bins_in_360_longitude_range");
  a.BinsDown = file.Scalar("N_bins_in_180_degree_latitude_range");
  a.FirstSegmentOfBin = file.Array<int32_t>("Id_of_first_segment_in_a_bin", NC_INT);
  a.SegmentsInBin = file.Array<int16_t>("N_segments_in_a_bin", NC_SHORT);
  a.FirstPointOfSegment = file.Array<int32_t>("Id_of_first_point_in_a_segment", NC_INT);
  a.PointX = file.Array<uint16_t>("Relative_longitude_from_SW_corner_of_bin", NC_SHORT);
  a.PointY = file.Array<uint16_t>("Relative_latitude_from_SW_corner_of_bin", NC_SHORT);
}

}  // namespace

TShoreArrays ReadShoreFile(const std::filesystem::path& path) {
  const TNetCdf file(path);
  TShoreArrays a;
  ReadBinnedArrays(file, a);
  a.CornerLevels = file.Array<int16_t>("Embedded_node_levels_in_a_bin", NC_SHORT);
  a.SegmentInfo = file.Array<int32_t>("Embedded_npts_levels_exit_entry_for_a_segment", NC_INT);
  a.AntarcticFlag = file.Array<int8_t>("Embedded_ANT_flag", NC_BYTE);
  return a;
}

TBorderArrays ReadBorderFile(const std::filesystem::path& path) {
  const TNetCdf file(path);
  TBorderArrays a;
  ReadBinnedArrays(file, a);
  a.PointsInSegment = file.Array<int16_t>("N_points_for_a_segment", NC_SHORT);
  a.LevelOfSegment = file.Array<int16_t>("Hierarchial_level_of_a_segment", NC_SHORT);
  return a;
}

std::filesystem::path ShoreFileName(const std::filesystem::path& folder, char resolution) {
  return folder / (std::string("binned_GSHHS_") + resolution + ".nc");
}

std::filesystem::path BorderFileName(const std::filesystem::path& folder, char resolution) {
  return folder / (std::string("binned_border_") + resolution + ".nc");
}

std::optional<char> ChooseResolution(const std::filesystem::path& folder, std::optional<char> wanted) {
  const auto present = [&](char r) {
    std::error_code error;
    return std::filesystem::is_regular_file(ShoreFileName(folder, r), error) &&
           std::filesystem::is_regular_file(BorderFileName(folder, r), error);
  };
  if (wanted) return present(*wanted) ? wanted : std::nullopt;
  for (const char r : std::string_view("ilhcf")) {
    if (present(r)) return r;
  }
  return std::nullopt;
}

}  // namespace pellmark::maps
