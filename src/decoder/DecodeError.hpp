#pragma once
// The one exception the decoder raises for anything it cannot decode or write: the message is
// shown to the user as it stands, so it names the file and what is wrong with it.
#include <stdexcept>

namespace pellmark::decoder {

class EDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pellmark::decoder
