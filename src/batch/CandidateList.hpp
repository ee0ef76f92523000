#pragma once
// The run's candidate recordings, each under its sort key, owning its record.
//
// Reads always see the list sorted by key in ascending order (case-insensitive), a record
// whose key equals keys already present standing before all of them; so reading from the
// last entry to the first gives the largest recording first, equal ones in the order found.
// Adding only appends; the order is settled on the next read, by one stable sort of what was
// added since, merged with what was already in order, so filling it with 100,000 recordings
// costs n log n rather than a shift of the whole list per recording.
#include <memory>
#include <string>
#include <vector>

#include "batch/SatelliteSignalFile.hpp"

namespace pellmark::batch {

class TCandidateList {
 public:
  void Add(std::string key, std::unique_ptr<TSatelliteSignalFile> file);
  int Count() const { return static_cast<int>(sorted_.size() + pending_.size()); }
  const std::string& Key(int index) const;
  TSatelliteSignalFile* Object(int index) const;
  void Clear();  // frees every record

 private:
  struct Item {
    std::string key;
    std::unique_ptr<TSatelliteSignalFile> file;
  };
  const Item& At(int index) const;
  void Settle() const;

  mutable std::vector<Item> sorted_;
  mutable std::vector<Item> pending_;
};

}  // namespace pellmark::batch
