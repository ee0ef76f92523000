/*
 * Parses a shard argument and assigns relative paths to shards by hashing their bytes.
 */
#include "archive/Shard.hpp"

#include <optional>
#include <stdexcept>
#include <string>

namespace pellmark::archive {

namespace {

std::optional<uint32_t> Number(std::string_view text) {
  // Six digits hold kMaxShards and cannot overflow 32 bits.
  if (text.empty() || text.size() > 6) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

TShard ParseShard(std::string_view text) {
  // Splits at the first slash only: "1/2/3" leaves "2/3" as the count, which Number refuses.
  const size_t slash = text.find('/');
  const std::optional<uint32_t> index =
      slash == std::string_view::npos ? std::nullopt : Number(text.substr(0, slash));
  const std::optional<uint32_t> count =
      slash == std::string_view::npos ? std::nullopt : Number(text.substr(slash + 1));
  if (!index || !count || *count < 1 || *count > kMaxShards || *index < 1 || *index > *count) {
    throw std::invalid_argument("--shard wants I/N with 1 <= I <= N <= " + std::to_string(kMaxShards) +
                                ", not '" + std::string(text) + "'");
  }
  return TShard{*index, *count};
}

uint32_t ShardOf(std::string_view relative_path, uint32_t count) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : relative_path) {
    // Without the cast, bytes above 0x7F would be sign-extended where char is signed, and machines
    // would disagree.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  // The remainder is 0 .. count - 1, hence the 1 added. count must not be 0.
  return static_cast<uint32_t>(hash % count) + 1;
}

}  // namespace pellmark::archive
