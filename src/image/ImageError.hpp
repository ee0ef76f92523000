#pragma once
// What the image writers and readers raise: the message names the file and what went wrong, so
// it can be shown to the user as it stands.
#include <stdexcept>

namespace pellmark::image {

class EImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pellmark::image
