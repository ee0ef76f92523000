#include "lrpt/Cadu.hpp"

#include "lrpt/Randomiser.hpp"
#include "lrpt/ReedSolomon.hpp"

namespace pellmark::lrpt {

TCaduBytes EncodeCadu(std::span<const uint8_t, kVcduBytes> vcdu) {
  TCaduBytes cadu{};
  for (size_t i = 0; i < kSyncBytes; ++i)
    cadu[i] = static_cast<uint8_t>(kSyncMarker >> (8 * (kSyncBytes - 1 - i)));
  const std::span<uint8_t, kCodedBlockBytes> block(cadu.data() + kSyncBytes, kCodedBlockBytes);
  EncodeReedSolomon(vcdu, block);
  Randomise(block);
  return cadu;
}

}  // namespace pellmark::lrpt
