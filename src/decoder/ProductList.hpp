#pragma once
// The products a NOAA decode can write beside its image NAME.png, each as NAME + suffix:
//   channel-a    -channel-a.png    field A alone, 909 wide, the grey of the main image
//   channel-b    -channel-b.png    field B alone
//   eq           -eq.png           the whole line, each field histogram-equalised
//   thermal      -thermal.png      the infrared field coloured by brightness temperature,
//                                  with a scale bar in degrees Celsius
//   temperature  -temperature.png  16-bit grey, 909 wide: the infrared field's brightness
//                                  temperature in hundredths of a kelvin, 0 where there is none
//   colour       -colour.png       false colour from the visible and infrared fields
//   mcir         -mcir.png         map-coloured infrared: sea and land from the land mask under
//                                  the infrared's cold cloud; made only for a placed map
// A list names them separated by commas: "thermal,colour"; "channels" stands for both
// channel images, "all" for every product, "none" for no product; "color" is taken for
// "colour".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellmark::decoder {

enum TProduct : uint32_t {
  kProductChannelA = 1u << 0,
  kProductChannelB = 1u << 1,
  kProductEqualised = 1u << 2,
  kProductThermal = 1u << 3,
  kProductTemperature = 1u << 4,
  kProductColour = 1u << 5,
  kProductMcir = 1u << 6,
  kAllProducts = (1u << 7) - 1,
};

struct TProductName {
  TProduct Product;
  std::string_view Name;    // in a list
  std::string_view Suffix;  // of the file
};

inline constexpr TProductName kProductNames[] = {
    {kProductChannelA, "channel-a", "-channel-a.png"},
    {kProductChannelB, "channel-b", "-channel-b.png"},
    {kProductEqualised, "eq", "-eq.png"},
    {kProductThermal, "thermal", "-thermal.png"},
    {kProductTemperature, "temperature", "-temperature.png"},
    {kProductColour, "colour", "-colour.png"},
    {kProductMcir, "mcir", "-mcir.png"},
};

// The words a list takes besides the products' names ("color" is taken for "colour" too).
inline constexpr std::string_view kProductChannels = "channels";
inline constexpr std::string_view kProductAll = "all";
inline constexpr std::string_view kProductNone = "none";

// Every word a list takes, in the order of kProductNames, then the three above:
// "channel-a, channel-b, eq, thermal, temperature, colour, mcir, channels, all, none".
std::string KnownProductWords();

// The products a list names; each name not understood goes to `unknown`. Empty names (two
// commas) are skipped.
uint32_t ParseProductList(std::string_view list, std::vector<std::string>& unknown);

}  // namespace pellmark::decoder
