// The packet reassembler takes units that passed Reed-Solomon but whose contents the sender,
// or a miscorrection, made up. The first byte chooses how the rest is read:
//  - even: consecutive 892-byte units, with the largest packet accepted set by the second
//    byte; every packet handed on must re-serialise to a packet within that size;
//  - odd: a list of packets (APID, count, time flag, data), framed on one channel and
//    reassembled: they must come back exactly, in order.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.hpp"
#include "lrpt/PacketAssembler.hpp"
#include "lrpt/PacketFramer.hpp"

namespace {

using namespace pellmark::lrpt;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  if ((data[0] & 1) == 0) {
    const size_t max_bytes = std::max<size_t>(7, size_t{data[1]} * 257);
    size_t handed = 0;
    TPacketAssembler assembler(
        [&](const TSourcePacket& p) {
          ++handed;
          const auto bytes = SerialisePacket(p);
          Check(bytes.size() <= max_bytes);
          Check(p.apid != kIdleApid);
        },
        max_bytes);
    for (size_t at = 2; at < size; at += kVcduBytes) {
      TVcduBytes unit{};
      std::copy(data + at, data + std::min(size, at + kVcduBytes), unit.begin());
      assembler.PushVcdu(unit);
    }
    assembler.Finish();
    Check(assembler.Counts().packets == handed);
  } else {
    FuzzedDataProvider provider(data + 1, size - 1);
    std::vector<TSourcePacket> sent, received;
    std::vector<TVcduBytes> units;
    TPacketFramer framer(0x9E, 5, [&](const TVcduBytes& u) { units.push_back(u); });
    while (provider.remaining_bytes() > 0 && sent.size() < 64) {
      TSourcePacket p;
      p.virtual_channel = 5;
      p.apid = provider.ConsumeIntegralInRange<uint16_t>(0, kIdleApid - 1);
      p.sequence_count = provider.ConsumeIntegralInRange<uint16_t>(0, 0x3FFF);
      if (provider.ConsumeBool())
        p.time = TPacketTime{provider.ConsumeIntegral<uint16_t>(), provider.ConsumeIntegral<uint32_t>(), 0};
      const size_t length = provider.ConsumeIntegralInRange<size_t>(p.time ? 0 : 1, 3000);
      p.data.assign(length, static_cast<uint8_t>(length));
      sent.push_back(p);
      framer.PushPacket(p);
    }
    framer.Flush();
    TPacketAssembler assembler([&](const TSourcePacket& p) { received.push_back(p); });
    for (const auto& u : units) assembler.PushVcdu(u);
    assembler.Finish();
    Check(received == sent);
  }
  pellmark::fuzz::CheckDescriptors();
  return 0;
}
