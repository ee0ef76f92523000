// The frame decoder takes soft bits from a demodulator that may be locked onto anything. The
// first byte chooses how the rest is read:
//  - even: the bytes are soft bits, pushed in pieces whose size the second byte sets, straight
//    to the frame decoder or (bit 1 set) first through the 80 ksymbol/s mode's unique word
//    search and deinterleaver;
//  - odd: the bytes are the content of one unit, sent through the whole chain (Reed-Solomon,
//    randomiser, convolutional code) and then hit by sign flips at places the input chooses;
//    without flips the unit must come back exactly.
// Never a crash, units only where the counts say, positions in order.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.hpp"
#include "lrpt/Cadu.hpp"
#include "lrpt/ConvolutionalCode.hpp"
#include "lrpt/FrameDecoder.hpp"
#include "lrpt/Interleaving.hpp"

namespace {

using namespace pellmark::lrpt;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct TRun {
  std::vector<TDecodedUnit> units;
  TFrameCounts counts;
};

TRun Decode(const std::vector<int8_t>& soft, size_t piece) {
  TRun run;
  TFrameDecoder decoder([&](const TDecodedUnit& u) { run.units.push_back(u); });
  for (size_t i = 0; i < soft.size(); i += piece)
    decoder.Push(std::span(soft).subspan(i, std::min(piece, soft.size() - i)));
  decoder.Finish();
  run.counts = decoder.Counts();
  Check(run.units.size() == run.counts.units);
  Check(run.counts.units == run.counts.clean + run.counts.corrected + run.counts.uncorrectable);
  for (size_t i = 1; i < run.units.size(); ++i) Check(run.units[i].position > run.units[i - 1].position);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  if ((mode & 1) == 0) {
    const size_t piece = 1 + size_t{data[1]} * 97;
    std::vector<int8_t> soft(data + 2, data + size);
    if (mode & 2) {
      TUniqueWordDeframer deframer;
      std::vector<int8_t> deinterleaved;
      for (size_t i = 0; i < soft.size(); i += piece)
        deframer.Push(std::span(soft).subspan(i, std::min(piece, soft.size() - i)), deinterleaved);
      Check(deinterleaved.size() == deframer.Counts().blocks * kInterleavedBlockBits);
      soft.swap(deinterleaved);
    }
    Decode(soft, piece);
  } else {
    FuzzedDataProvider provider(data + 1, size - 1);
    TVcduBytes vcdu{};
    const std::vector<uint8_t> content = provider.ConsumeBytes<uint8_t>(kVcduBytes);
    std::copy(content.begin(), content.end(), vcdu.begin());
    const TCaduBytes cadu = EncodeCadu(vcdu);
    const uint8_t marker[4] = {0x1A, 0xCF, 0xFC, 0x1D};
    std::vector<uint8_t> coded;
    TConvolutionalEncoder encoder;
    encoder.Encode(cadu, coded);
    encoder.Encode(marker, coded);
    std::vector<int8_t> soft(coded.size());
    for (size_t i = 0; i < coded.size(); ++i) soft[i] = coded[i] ? 90 : -90;
    bool flipped = false;
    while (provider.remaining_bytes() >= 2) {
      const size_t at = provider.ConsumeIntegralInRange<size_t>(0, soft.size() - 1);
      soft[at] = static_cast<int8_t>(-soft[at]);
      flipped = true;
    }
    const TRun run = Decode(soft, soft.size());
    if (!flipped) {
      Check(run.units.size() == 1);
      Check(run.units[0].rs_ok && run.units[0].vcdu == vcdu);
    }
  }
  pellmark::fuzz::CheckDescriptors();
  return 0;
}
