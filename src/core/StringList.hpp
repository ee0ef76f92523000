#pragma once
// A list of strings with the sorted-list rules the controller relies on, each entry
// optionally owning an attached record (freed when the entry goes or the list is cleared).
//
// Sorted lists compare without regard to letter case (ASCII). With duplicates dropped, an
// entry equal to one already present is not added (Add returns -1). With duplicates kept,
// a new entry equal to entries already present goes before all of them. An unsorted list
// appends. Insertion finds its place by binary search, and the entries are held in blocks of
// a few hundred, so an insertion moves one block's entries, not everything after it: a list
// of 100,000 entries filled in random order is built in a fraction of a second. Access by
// index is a binary search over the blocks. An index out of range throws std::out_of_range.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::core {

// The comparison every sorted list uses: bytes compared unsigned after folding ASCII letters
// to lower case (so '_' sorts before every letter), a prefix before the longer text; <0, 0, >0.
int CompareText(std::string_view a, std::string_view b);

enum class TDuplicates { dupIgnore, dupAccept };

class StringList {
 public:
  struct Record {
    virtual ~Record() = default;
  };

  StringList() = default;  // unsorted
  StringList(bool sorted, TDuplicates duplicates);
  StringList(StringList&&) noexcept = default;
  StringList& operator=(StringList&&) noexcept = default;

  bool Sorted() const { return sorted_; }
  TDuplicates Duplicates() const { return duplicates_; }

  // Returns the index the entry went to, or -1 when a sorted duplicate-free list dropped it
  // (the record handed in is then freed with it).
  int Add(std::string text, std::unique_ptr<Record> record = nullptr);
  // Index of an entry comparing equal (case-insensitive), or -1. Binary search when sorted.
  int IndexOf(std::string_view text) const;
  void Delete(int index);
  void Clear();  // frees every attached record, then empties the list

  int Count() const { return ends_.empty() ? 0 : static_cast<int>(ends_.back()); }
  const std::string& operator[](int index) const { return At(index).text; }
  Record* Object(int index) const { return At(index).record.get(); }
  template <typename T>
  T* ObjectAs(int index) const {
    return static_cast<T*>(Object(index));
  }
  std::vector<std::string> Strings() const;

 private:
  struct Item {
    std::string text;
    std::unique_ptr<Record> record;
  };
  struct Position {
    size_t block;
    size_t offset;
  };
  static constexpr size_t kBlockSize = 512;

  const Item& At(int index) const;
  Position Locate(int index) const;
  // The first entry not below text; block == blocks_.size() when every entry is below it.
  Position LowerBound(std::string_view text) const;
  size_t BlockStart(size_t block) const { return block == 0 ? 0 : ends_[block - 1]; }
  void InsertAt(Position at, Item item);

  bool sorted_ = false;
  TDuplicates duplicates_ = TDuplicates::dupAccept;
  std::vector<std::vector<Item>> blocks_;  // none of them empty
  std::vector<size_t> ends_;               // ends_[b]: entries in blocks 0 to b
};

// The list whose clear frees the records attached to its entries: every StringList does.
using TStringListWClear = StringList;

}  // namespace pellmark::core
