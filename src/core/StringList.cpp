#include "core/StringList.hpp"

#include <algorithm>
#include <stdexcept>

namespace pellmark::core {

namespace {

unsigned char FoldCase(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

}  // namespace

int CompareText(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const int diff = int{FoldCase(a[i])} - int{FoldCase(b[i])};
    if (diff != 0) return diff;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

StringList::StringList(bool sorted, TDuplicates duplicates) : sorted_(sorted), duplicates_(duplicates) {}

StringList::Position StringList::Locate(int index) const {
  if (index < 0 || index >= Count()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  const auto i = static_cast<size_t>(index);
  const size_t block = static_cast<size_t>(std::upper_bound(ends_.begin(), ends_.end(), i) - ends_.begin());
  return {block, i - BlockStart(block)};
}

const StringList::Item& StringList::At(int index) const {
  const Position at = Locate(index);
  return blocks_[at.block][at.offset];
}

StringList::Position StringList::LowerBound(std::string_view text) const {
  const auto block = std::partition_point(blocks_.begin(), blocks_.end(), [text](const std::vector<Item>& b) {
    return CompareText(b.back().text, text) < 0;
  });
  if (block == blocks_.end()) return {blocks_.size(), 0};
  const auto item = std::partition_point(block->begin(), block->end(),
                                         [text](const Item& i) { return CompareText(i.text, text) < 0; });
  return {static_cast<size_t>(block - blocks_.begin()), static_cast<size_t>(item - block->begin())};
}

void StringList::InsertAt(Position at, Item item) {
  std::vector<Item>& block = blocks_[at.block];
  block.insert(block.begin() + static_cast<std::ptrdiff_t>(at.offset), std::move(item));
  for (size_t b = at.block; b < ends_.size(); ++b) ++ends_[b];
  if (block.size() <= kBlockSize) return;
  const auto half = block.begin() + static_cast<std::ptrdiff_t>(block.size() / 2);
  std::vector<Item> upper(std::make_move_iterator(half), std::make_move_iterator(block.end()));
  block.erase(half, block.end());
  const size_t lower_end = BlockStart(at.block) + block.size();
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at.block) + 1, std::move(upper));
  ends_.insert(ends_.begin() + static_cast<std::ptrdiff_t>(at.block), lower_end);
}

int StringList::Add(std::string text, std::unique_ptr<Record> record) {
  Position at{blocks_.size(), 0};
  if (sorted_) {
    at = LowerBound(text);
    // at is the first entry not below the new one, so an equal key goes in front of all
    // equal keys already held.
    if (duplicates_ == TDuplicates::dupIgnore && at.block < blocks_.size() &&
        CompareText(blocks_[at.block][at.offset].text, text) == 0) {
      return -1;
    }
  }
  if (at.block == blocks_.size()) {
    if (blocks_.empty() || blocks_.back().size() >= kBlockSize) {
      blocks_.emplace_back();
      ends_.push_back(static_cast<size_t>(Count()));
    }
    at = {blocks_.size() - 1, blocks_.back().size()};
  }
  const auto index = static_cast<int>(BlockStart(at.block) + at.offset);
  InsertAt(at, Item{std::move(text), std::move(record)});
  return index;
}

int StringList::IndexOf(std::string_view text) const {
  if (sorted_) {
    const Position at = LowerBound(text);
    if (at.block == blocks_.size() || CompareText(blocks_[at.block][at.offset].text, text) != 0) return -1;
    return static_cast<int>(BlockStart(at.block) + at.offset);
  }
  int index = 0;
  for (const std::vector<Item>& block : blocks_) {
    for (const Item& item : block) {
      if (CompareText(item.text, text) == 0) return index;
      ++index;
    }
  }
  return -1;
}

void StringList::Delete(int index) {
  const Position at = Locate(index);
  std::vector<Item>& block = blocks_[at.block];
  block.erase(block.begin() + static_cast<std::ptrdiff_t>(at.offset));
  for (size_t b = at.block; b < ends_.size(); ++b) --ends_[b];
  if (block.empty()) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(at.block));
    ends_.erase(ends_.begin() + static_cast<std::ptrdiff_t>(at.block));
  }
}

void StringList::Clear() {
  // Records go first, while every entry is still in place.
  for (std::vector<Item>& block : blocks_) {
    for (Item& item : block) item.record.reset();
  }
  blocks_.clear();
  ends_.clear();
}

std::vector<std::string> StringList::Strings() const {
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(Count()));
  for (const std::vector<Item>& block : blocks_) {
    for (const Item& item : block) texts.push_back(item.text);
  }
  return texts;
}

}  // namespace pellmark::core
