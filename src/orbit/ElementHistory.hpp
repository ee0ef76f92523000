#pragma once
// TElementHistory: the element sets of one or more TLE files, many satellites and many epochs
// each, and the choice of the set for a satellite at a time.
//
// A file may mix the two-line and the three-line form; blank lines and lines starting with '#'
// are ignored. A set that fails to parse (see ElementSet.hpp), or that the orbit model refuses,
// is reported as a problem naming the file and the line, and skipped; so is a stray line that
// is neither a name followed by an element set nor part of one. Nothing in a file can make the
// reader fail other than the file being unreadable.
//
// Satellites are told apart by catalogue number. A satellite's name is the one of its latest
// named set (or the catalogue number when no set had a name). Sets of the same epoch are kept
// once (the last one read wins).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "orbit/ElementSet.hpp"

namespace pellmark::orbit {

// Elements further than this from the time they are used for are reported as too old: their
// passes may be minutes off.
inline constexpr double kMaxElementAgeDays = 30.0;
// Further than this, an element set says nothing about where the satellite is: drag mismodelled
// over a year puts it anywhere along its orbit, and the model's drag terms run past their range.
inline constexpr double kMaxStaleElementAgeDays = 365.0;

struct TElementProblem {
  std::string File;
  int Line = 0;  // 1-based; 0 when the file as a whole is at fault
  std::string Message;
  // "FILE:LINE: MESSAGE" (or "FILE: MESSAGE").
  std::string Text() const;
};

struct TSatelliteHistory {
  std::string Name;
  int CatalogNumber = 0;
  std::vector<TElementSet> Sets;  // ascending epoch, at least one

  // The set whose epoch is nearest to time; the earlier one of two equally near.
  const TElementSet& Nearest(TUtcTime time) const;
  size_t NearestIndex(TUtcTime time) const;
};

class TElementHistory {
 public:
  // Adds the sets of a file; returns false (with a problem) when it cannot be read.
  bool ReadFile(const std::filesystem::path& path);
  // The same for text already in memory; file names the source in the problems.
  void ReadText(std::string_view text, const std::string& file);
  void Add(const TElementSet& set);

  // Sorted by name, then catalogue number. References and pointers into it stay valid until
  // the next Add or Read.
  const std::vector<TSatelliteHistory>& Satellites() const;
  // By name (compared after NormalisedSatelliteName) or by catalogue number written in digits;
  // nullptr when there is none.
  const TSatelliteHistory* Find(std::string_view name_or_number) const;
  const std::vector<TElementProblem>& Problems() const { return problems_; }

 private:
  void Settle() const;

  mutable std::vector<TSatelliteHistory> satellites_;
  mutable bool settled_ = true;
  std::vector<TElementProblem> problems_;
};

}  // namespace pellmark::orbit
