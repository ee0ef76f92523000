#include "batch/CandidateList.hpp"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "core/StringList.hpp"

namespace pellmark::batch {

void TCandidateList::Add(std::string key, std::unique_ptr<TSatelliteSignalFile> file) {
  pending_.push_back(Item{std::move(key), std::move(file)});
}

const std::string& TCandidateList::Key(int index) const { return At(index).key; }

TSatelliteSignalFile* TCandidateList::Object(int index) const { return At(index).file.get(); }

void TCandidateList::Clear() {
  sorted_.clear();
  pending_.clear();
}

const TCandidateList::Item& TCandidateList::At(int index) const {
  Settle();
  if (index < 0 || index >= Count()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  return sorted_[static_cast<size_t>(index)];
}

void TCandidateList::Settle() const {
  if (pending_.empty()) return;
  const auto less = [](const Item& a, const Item& b) { return core::CompareText(a.key, b.key) < 0; };
  // Each addition goes before its equals: newest first among equal keys, and every pending
  // item before the settled ones of its key (std::merge takes from its first range on ties).
  std::reverse(pending_.begin(), pending_.end());
  std::stable_sort(pending_.begin(), pending_.end(), less);
  std::vector<Item> merged;
  merged.reserve(sorted_.size() + pending_.size());
  std::merge(std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()),
             std::make_move_iterator(sorted_.begin()), std::make_move_iterator(sorted_.end()),
             std::back_inserter(merged), less);
  sorted_ = std::move(merged);
  pending_.clear();
}

}  // namespace pellmark::batch
