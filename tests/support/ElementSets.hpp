#pragma once
// Element sets the orbit, map and archive tests share, all of 1 March 2024: NOAA 19 (epoch
// 12:00 UTC) and METEOR-M2 3 (epoch 06:00 UTC). What the tests expect of them (passes,
// sub-satellite points) is checked against independent programs where it matters.
#include <string>

namespace pellmark::test {

inline constexpr const char kNoaa19Line1[] =
    "1 33591U 09005A   24061.50000000  .00000120  00000-0  88000-4 0  9996";
inline constexpr const char kNoaa19Line2[] =
    "2 33591  99.1900 110.3000 0013500 180.5000 179.6000 14.12800000779001";
inline constexpr const char kMeteorM23Line1[] =
    "1 57166U 23091A   24061.25000000  .00000050  00000-0  40000-4 0  9993";
inline constexpr const char kMeteorM23Line2[] =
    "2 57166  98.6800  85.2000 0006500  95.0000 265.2000 14.23900000 36001";

// As an element file holds them: the name line, then the two lines.
inline const std::string kNoaa19Elements =
    std::string("NOAA 19\n") + kNoaa19Line1 + "\n" + kNoaa19Line2 + "\n";
inline const std::string kMeteorM23Elements =
    std::string("METEOR-M2 3\n") + kMeteorM23Line1 + "\n" + kMeteorM23Line2 + "\n";

}  // namespace pellmark::test
