#pragma once
// Exceptions shared by every layer. A floating-point division by zero is an error that
// raises: callers test the divisor and throw EZeroDivide instead of letting an infinity or
// a NaN flow on.
#include <stdexcept>
#include <string>

namespace pellmark::core {

class EZeroDivide : public std::runtime_error {
 public:
  // what: the quantity that had a zero divisor, e.g. "tone detector variance".
  explicit EZeroDivide(const std::string& what);
};

// Throws EZeroDivide(what) when divisor is zero; returns numerator / divisor otherwise.
template <typename T>
T CheckedDivide(T numerator, T divisor, const char* what) {
  if (divisor == T(0)) throw EZeroDivide(what);
  return numerator / divisor;
}

}  // namespace pellmark::core
