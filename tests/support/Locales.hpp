#pragma once
// The locales the tests of number formatting run under, where the system has them.

namespace pellmark::test {

// A locale whose decimal separator is a comma.
constexpr const char* kDecimalComma = "de_DE.UTF-8";

// Whether the named locale can be loaded (its numeric category at least).
bool LocaleInstalled(const char* name);

}  // namespace pellmark::test
