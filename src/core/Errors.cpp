#include "core/Errors.hpp"

namespace pellmark::core {

EZeroDivide::EZeroDivide(const std::string& what)
    : std::runtime_error("Floating point division by zero: " + what) {}

}  // namespace pellmark::core
