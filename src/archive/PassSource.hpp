#pragma once
// Where the passes a recording is matched against come from. The archive asks for the passes
// of one year at a time: a recording only matches passes of its own year when the pass lists
// are dated, and the day range that vets its name is that year's. Pass lists are one source;
// passes predicted from element sets can be another behind the same interface.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/StringList.hpp"
#include "passlist/PassList.hpp"

namespace pellmark::archive {

using passlist::TPassSet;

class IPassSource {
 public:
  virtual ~IPassSource() = default;
  // Called for every year before the workers start, on one thread; afterwards PassesFor is
  // read by all of them at once and must not change anything.
  virtual void Prepare(int year) = 0;
  // The passes of a prepared year.
  virtual const TPassSet& PassesFor(int year) const = 0;
};

class EPassListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Several pass lists merged: their lines held once each (ignoring letter case), each year's
// passes as passlist::ParseYearPasses takes them from the lines.
class TPassListSource : public IPassSource {
 public:
  // Throws EPassListError naming the file when one cannot be read or holds a line whose
  // duration is not a whole number: an archive run must not quietly lose passes.
  explicit TPassListSource(const std::vector<std::string>& files);

  void Prepare(int year) override;
  const TPassSet& PassesFor(int year) const override;

  // The merged lines, sorted, each once.
  const core::StringList& Lines() const { return lines_; }

 private:
  core::StringList lines_{true, core::TDuplicates::dupIgnore};
  std::map<int, TPassSet> years_;
};

}  // namespace pellmark::archive
