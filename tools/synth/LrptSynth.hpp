#pragma once
// Meteor-M LRPT recordings: the MSU-MR channels of a picture sent through the whole downlink
// (lrpt/LrptTransmitter.hpp) and written as an I/Q WAV, as an SDR records a pass.
//
// Channels: a grey picture is sent as channels 1, 2 and 3 alike, a colour one as red on 1,
// green on 2 and blue on 3, so the receiver's 1-2-3 composite gives the picture back; without
// a picture the built-in scene is sent, its visible light on 1 and 2 and its infrared on 3.
// The picture is scaled to the instrument's 1568 pixels with its aspect kept (the scene's
// rule, Scene.hpp), and sent once, in whole scans of 8 rows; the built-in scene runs for the
// duration given.
//
// Level: the samples are scaled so that their RMS, noise included, sits at a quarter of full
// scale: a 16-bit file clips nothing but the rarest noise peaks.
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "lrpt/LrptTransmitter.hpp"
#include "synth/Picture.hpp"

namespace pellmark::synth {

struct TLrptSynthOptions {
  lrpt::TTransmitterConfig Link;
  const std::vector<TPicture>* Picture = nullptr;  // one grey or three colours; null: the scene
  double Duration = 60.0;                          // seconds, for the built-in scene
  uint64_t SceneSeed = 1;
  int Bits = 16;  // 16 or 32 (float)
};

// The channels as sent, before compression: channel number and its rows (1568 pixels each).
struct TLrptChannel {
  int Channel = 0;
  std::vector<uint8_t> Pixels;
};
struct TLrptPictures {
  int Rows = 0;  // a multiple of 8
  std::vector<TLrptChannel> Channels;
};

// Throws std::invalid_argument for options out of range.
TLrptPictures LrptPictures(const TLrptSynthOptions& options);

struct TLrptWritten {
  int Lines = 0;  // scans of 8 rows
  uint64_t Units = 0;
  int64_t Frames = 0;
  int64_t Clipped = 0;
};

// Throws std::invalid_argument for options out of range, std::runtime_error naming the file.
TLrptWritten WriteLrptRecording(const TLrptSynthOptions& options, const std::filesystem::path& path);

}  // namespace pellmark::synth
