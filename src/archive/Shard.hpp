#pragma once
// --shard I/N: the I-th of N disjoint parts of an archive, so any job engine can spread one
// archive over machines. A recording's part follows from its path relative to the source
// folder alone (a 64-bit FNV-1a hash of its bytes, modulo N), so every machine agrees on the
// partition whatever order its scan finds the files in and wherever the archive is mounted.
#include <cstdint>
#include <string_view>

namespace pellmark::archive {

struct TShard {
  uint32_t Index = 1;  // 1 .. Count
  uint32_t Count = 1;  // 1 .. kMaxShards
};

inline constexpr uint32_t kMaxShards = 100000;

// "I/N" with 1 <= I <= N <= kMaxShards, decimal digits only; throws std::invalid_argument
// with a message saying so otherwise.
TShard ParseShard(std::string_view text);

// The part (1 .. count) the relative path belongs to.
uint32_t ShardOf(std::string_view relative_path, uint32_t count);

inline bool InShard(std::string_view relative_path, const TShard& shard) {
  return ShardOf(relative_path, shard.Count) == shard.Index;
}

}  // namespace pellmark::archive
