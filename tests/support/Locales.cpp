/*
 * Probes for a locale with newlocale and frees it at once, leaving the process's own locale
 * untouched.
 */
#include "support/Locales.hpp"

#include <locale.h>

namespace pellmark::test {

bool LocaleInstalled(const char* name) {
  const locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  freelocale(locale);
  return true;
}

}  // namespace pellmark::test
