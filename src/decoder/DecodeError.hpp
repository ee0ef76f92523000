#pragma once
// The one exception the decoder raises for anything it cannot decode or write: the message is
// shown to the user as it stands, so it names the file and what is wrong with it.
#include <stdexcept>

namespace pellmark::decoder {

class EDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A recording that holds no signal of its kind at all (an I/Q file of noise): as a sound
// recording the analyser finds of no type, it is passed over rather than failed.
class ENoSignal : public EDecodeError {
 public:
  using EDecodeError::EDecodeError;
};

}  // namespace pellmark::decoder
