#pragma once
// The decoder's fidelity sweep: synthesised NOAA passes with a known picture, decoded the way
// dunmerrow decodes them (RunJob, with the temperature product), each compared with the truth.
//
// The picture sent: field A is the built-in scene's visible channel on its left, a band of fine
// texture (random greys three words wide, new on every line) and a band of smooth ground
// (patches of one grey, changing every 64 lines); field B is the built-in infrared scene with
// smooth ground in the same columns. Per case the sweep prints
//   r        the correlation of field A with the truth, all lines but the outermost
//   r tex    the same over the texture band
//   grey     the mean decoded grey minus the true grey (0 .. 255) on the smooth ground
//   sync     the share of 8-line blocks whose sync A lies more than 2 words from column 0,
//            and the largest offset seen
//   dT       the mean temperature error (K) of field B from the temperature product
//   bb       the blackbody count the decoder read, against the true count
// A case whose decode fails prints the decoder's message instead.
#include <cstdint>
#include <string>
#include <vector>

namespace pellmark::tools {

struct TSweepCase {
  double SnrDb = 30;
  double ClockPpm = 0;
  double CarrierOffsetHz = 0;
  bool Dropout = false;  // 2 s without signal in the middle of the pass
};

// The reduced matrix: every SNR at no clock error, and the clock errors, carrier offsets and
// dropout at 20 dB. The full one crosses every SNR with every clock error and with each offset
// and the dropout.
std::vector<TSweepCase> SweepCases(bool full);

// Pearson's correlation of two series of one length; 0 when either is constant.
double Correlation(const std::vector<double>& a, const std::vector<double>& b);

// Prints the table to stdout; `scratch` is a directory for the recordings and pictures.
void RunSweep(const std::vector<TSweepCase>& cases, double duration, uint64_t seed,
              const std::string& scratch);

}  // namespace pellmark::tools
