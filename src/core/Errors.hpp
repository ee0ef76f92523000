#pragma once
// Exceptions shared by every layer. A floating-point division by zero is an error that
// raises: callers test the divisor and throw EZeroDivide instead of letting an infinity or
// a NaN flow on.
#include <stdexcept>
#include <string>

namespace pellmark::core {

// A command line (or the decoder's parameter string) the program cannot take; its text says
// what is wrong. Every program tells it the same way, with exit status 2.
struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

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
