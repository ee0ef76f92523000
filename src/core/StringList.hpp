#pragma once
// A list of strings with the sorted-list rules the controller relies on, each entry
// optionally owning an attached record (freed when the entry goes or the list is cleared).
//
// Sorted lists compare without regard to letter case (ASCII). With duplicates dropped, an
// entry equal to one already present is not added (Add returns -1). With duplicates kept,
// a new entry equal to entries already present goes before all of them. An unsorted list
// appends. Insertion finds its place by binary search; an insertion into a vector of
// 100,000 entries is a memmove of pointers, not a quadratic walk.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::core {

// Case-insensitive text comparison used by every sorted list: <0, 0, >0.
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

  // Returns the index the entry went to, or -1 when a sorted duplicate-free list dropped it.
  int Add(std::string text, std::unique_ptr<Record> record = nullptr);
  // Index of an entry comparing equal (case-insensitive), or -1. Binary search when sorted.
  int IndexOf(std::string_view text) const;
  void Delete(int index);
  void Clear();  // frees every attached record, then empties the list

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& operator[](int index) const { return items_.at(static_cast<size_t>(index)).text; }
  Record* Object(int index) const { return items_.at(static_cast<size_t>(index)).record.get(); }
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
  bool sorted_ = false;
  TDuplicates duplicates_ = TDuplicates::dupAccept;
  std::vector<Item> items_;
};

}  // namespace pellmark::core
