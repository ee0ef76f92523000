#pragma once
// The pictures of a pass's MSU-MR channels: each channel as an 8-bit grey PNG, and the RGB
// composite of channels 1, 2 and 3 (red, green, blue) when all three were received. Each file
// appears whole or not at all.
#include <array>
#include <optional>
#include <string>

#include "lrpt/ChannelAssembler.hpp"
#include "platform/AtomicFile.hpp"

namespace pellmark::lrpt {

// Throws std::invalid_argument for a channel not received (or a pass with no lines), and the
// writer's errors (EImageError, EAtomicFileError).
void WriteChannelPng(const TChannelAssembler& channels, int channel, const std::string& path,
                     platform::TAtomicMode mode);

// The channels of the composite, red first, when the pass has them.
std::optional<std::array<int, 3>> CompositeChannels(const TChannelAssembler& channels);

void WriteCompositePng(const TChannelAssembler& channels, const std::array<int, 3>& rgb,
                       const std::string& path, platform::TAtomicMode mode);

}  // namespace pellmark::lrpt
