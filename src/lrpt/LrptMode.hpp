#pragma once
// The downlink's modes: QPSK or OQPSK at 72 ksymbol/s, and the 80 ksymbol/s interleaved one
// (OQPSK, its coded bits through the convolutional interleaver with the unique words).
#include <optional>
#include <string_view>

namespace pellmark::lrpt {

enum class TLrptMode { lmQpsk72, lmOqpsk72, lmOqpsk80 };

// "qpsk72", "oqpsk72", "oqpsk80": the names the command lines take.
const char* LrptModeName(TLrptMode mode);
std::optional<TLrptMode> ParseLrptMode(std::string_view name);

constexpr double LrptSymbolRate(TLrptMode mode) { return mode == TLrptMode::lmOqpsk80 ? 80000.0 : 72000.0; }
constexpr bool LrptOffsetQpsk(TLrptMode mode) { return mode != TLrptMode::lmQpsk72; }
constexpr bool LrptInterleaved(TLrptMode mode) { return mode == TLrptMode::lmOqpsk80; }

}  // namespace pellmark::lrpt
