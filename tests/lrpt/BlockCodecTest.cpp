#include <gtest/gtest.h>

#include "lrpt/BlockCodec.hpp"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "lrpt/Dct.hpp"
#include "lrpt/Huffman.hpp"
#include "lrpt/MsuMrTables.hpp"

namespace pellmark::lrpt {
namespace {

// A packet's worth of picture with smooth shading, edges and fine texture, so that every
// frequency band carries something.
TPacketPixels Picture(int seed) {
  TPacketPixels pixels;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < kPacketWidth; ++x) {
      double v = 128 + 80 * std::sin((x + 3 * seed) / 17.0) + 30 * std::cos(y * 0.9 + seed);
      if ((x / 11 + y / 3 + seed) % 5 == 0) v += 60;         // edges
      v += ((x * 7919 + y * 104729 + seed * 31) % 23) - 11;  // texture
      pixels[static_cast<size_t>(y * kPacketWidth + x)] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
    }
  }
  return pixels;
}

std::vector<uint8_t> Encode(int mcu, int quality, const TPacketPixels& pixels) {
  std::vector<uint8_t> out;
  TBlockEncoder().Encode(mcu, quality, pixels, out);
  return out;
}

TDecodedPacket Decode(const std::vector<uint8_t>& data) {
  TDecodedPacket packet;
  TBlockDecoder().Decode(data, packet);
  return packet;
}

double Psnr(const TPacketPixels& a, const TPacketPixels& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}

// The tables are the JPEG standard's, as libjpeg holds them: its defaults and its quality scale.
TEST(MsuMrTables, AreTheStandardLuminanceTablesScaledAsLibjpegScalesThem) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  cinfo.in_color_space = JCS_GRAYSCALE;
  cinfo.input_components = 1;
  jpeg_set_defaults(&cinfo);
  const struct {
    const THuffmanSpec& ours;
    JHUFF_TBL* theirs;
  } huffman[] = {{kDcLuminance, cinfo.dc_huff_tbl_ptrs[0]}, {kAcLuminance, cinfo.ac_huff_tbl_ptrs[0]}};
  for (const auto& table : huffman) {
    int symbols = 0;
    for (int length = 1; length <= 16; ++length) {
      EXPECT_EQ(table.ours.counts[static_cast<size_t>(length - 1)], table.theirs->bits[length]) << length;
      symbols += table.theirs->bits[length];
    }
    ASSERT_EQ(table.ours.symbol_count, symbols);
    for (int i = 0; i < symbols; ++i) EXPECT_EQ(table.ours.symbols[i], table.theirs->huffval[i]) << i;
  }
  for (int quality : {1, 7, 25, 49, 50, 51, 75, 90, 99, 100}) {
    jpeg_set_quality(&cinfo, quality, FALSE);
    std::array<uint16_t, 64> steps;
    ASSERT_TRUE(QuantisationTable(quality, steps));
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(steps[static_cast<size_t>(i)], cinfo.quant_tbl_ptrs[0]->quantval[i]) << quality << " " << i;
    }
  }
  jpeg_destroy_compress(&cinfo);
  std::array<uint16_t, 64> steps;
  EXPECT_FALSE(QuantisationTable(0, steps));
  EXPECT_FALSE(QuantisationTable(101, steps));
}

// The packet's blocks wrapped as a baseline JPEG picture 112 x 8 (its header from our tables,
// the packet's bits as the scan), decoded by libjpeg.
std::vector<uint8_t> LibjpegDecode(const std::vector<uint8_t>& data) {
  std::array<uint16_t, 64> steps;
  EXPECT_TRUE(QuantisationTable(data[5], steps));
  std::vector<uint8_t> file = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 67, 0x00};
  for (int k = 0; k < 64; ++k) file.push_back(static_cast<uint8_t>(steps[kZigzag[static_cast<size_t>(k)]]));
  file.insert(file.end(), {0xFF, 0xC0, 0x00, 11, 8, 0x00, 8, 0x00, kPacketWidth, 1, 1, 0x11, 0});
  for (const auto& [spec, id] : {std::pair{&kDcLuminance, 0x00}, std::pair{&kAcLuminance, 0x10}}) {
    const int length = 2 + 1 + 16 + spec->symbol_count;
    file.insert(file.end(), {0xFF, 0xC4, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                             static_cast<uint8_t>(id)});
    file.insert(file.end(), spec->counts.begin(), spec->counts.end());
    file.insert(file.end(), spec->symbols, spec->symbols + spec->symbol_count);
  }
  file.insert(file.end(), {0xFF, 0xDA, 0x00, 8, 1, 1, 0x00, 0, 63, 0});
  for (size_t i = kImageHeaderBytes; i < data.size(); ++i) {
    file.push_back(data[i]);
    if (data[i] == 0xFF) file.push_back(0x00);
  }
  file.insert(file.end(), {0xFF, 0xD9});

  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  EXPECT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
  cinfo.dct_method = JDCT_FLOAT;
  jpeg_start_decompress(&cinfo);
  std::vector<uint8_t> pixels(static_cast<size_t>(kPacketWidth) * 8);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &pixels[cinfo.output_scanline * static_cast<size_t>(kPacketWidth)];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  EXPECT_EQ(error.num_warnings, 0);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

// Zig-zag order, DC prediction, the quantisation's place and the level shift all show in the
// pixels: libjpeg reading the same bits must see the same picture, to its IDCT's rounding.
TEST(BlockCodec, DecodesAsABaselineJpegDecoderDoes) {
  for (int quality : {5, 30, 50, 80, 97}) {
    const std::vector<uint8_t> data = Encode(28, quality, Picture(quality));
    const TDecodedPacket ours = Decode(data);
    ASSERT_EQ(ours.fault, TPacketFault::pfNone) << quality;
    ASSERT_EQ(ours.blocks, kBlocksPerPacket);
    EXPECT_EQ(ours.mcu, 28);
    EXPECT_EQ(ours.quality, quality);
    const std::vector<uint8_t> theirs = LibjpegDecode(data);
    int worst = 0;
    for (size_t i = 0; i < theirs.size(); ++i) worst = std::max(worst, std::abs(ours.pixels[i] - theirs[i]));
    EXPECT_LE(worst, 1) << "quality " << quality;
  }
}

// The loss of the compression shrinks as the quality factor grows: each factor has a floor.
TEST(BlockCodec, RoundTripStaysWithinTheCompressionsError) {
  const struct {
    int quality;
    double min_psnr;
    int max_error;
  } cases[] = {{100, 55, 2}, {95, 40, 10}, {80, 30, 30}, {50, 27, 55}, {20, 25, 65}, {5, 21, 110}};
  double previous = 100;
  for (const auto& c : cases) {
    double worst_psnr = 100;
    int worst_error = 0;
    for (int seed = 0; seed < 6; ++seed) {
      const TPacketPixels picture = Picture(seed);
      const TDecodedPacket decoded = Decode(Encode(182, c.quality, picture));
      ASSERT_EQ(decoded.blocks, kBlocksPerPacket);
      worst_psnr = std::min(worst_psnr, Psnr(picture, decoded.pixels));
      for (size_t i = 0; i < picture.size(); ++i) {
        worst_error = std::max(worst_error, std::abs(picture[i] - decoded.pixels[i]));
      }
    }
    EXPECT_GE(worst_psnr, c.min_psnr) << "quality " << c.quality;
    EXPECT_LE(worst_error, c.max_error) << "quality " << c.quality;
    EXPECT_LT(worst_psnr, previous) << "quality " << c.quality;
    previous = worst_psnr;
    std::printf("quality %3d: PSNR %.1f dB, largest error %d\n", c.quality, worst_psnr, worst_error);
  }
}

// A flat grey and the extremes survive exactly: black and white blocks are where clamping and
// DC differences of the largest category happen.
TEST(BlockCodec, FlatBlocksAndExtremesRoundTripExactly) {
  for (int level : {0, 1, 127, 128, 254, 255}) {
    TPacketPixels flat;
    flat.fill(static_cast<uint8_t>(level));
    EXPECT_EQ(Decode(Encode(0, 90, flat)).pixels, flat) << level;
  }
  TPacketPixels alternating;  // black and white blocks: DC differences of +-1020
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < kPacketWidth; ++x) {
      alternating[static_cast<size_t>(y * kPacketWidth + x)] = (x / 8) % 2 ? 255 : 0;
    }
  }
  EXPECT_EQ(Decode(Encode(0, 100, alternating)).pixels, alternating);
}

// Hand-built packets: the codes written from the standard's table listing, not by our encoder.
class THandPacket {
 public:
  explicit THandPacket(int quality, int mcu = 0) : bits_(bytes_) {
    bytes_ = {static_cast<uint8_t>(mcu), 0, 0, 0xFF, 0xF0, static_cast<uint8_t>(quality)};
  }
  THandPacket& Code(const char* code) {
    for (const char* c = code; *c; ++c) bits_.Write(*c == '1', 1);
    return *this;
  }
  THandPacket& Bits(uint32_t value, int count) {
    bits_.Write(value, count);
    return *this;
  }
  // A block of only a DC difference of 0: its category-0 code and an end of block.
  THandPacket& EmptyBlocks(int count) {
    for (int i = 0; i < count; ++i) Code("00").Code("1010");
    return *this;
  }
  std::vector<uint8_t> Done() {
    bits_.Flush();
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
  TBitWriter bits_;
};

// The pixels of one block from its dequantised coefficients (natural order) by the DCT's
// definition, in double precision.
std::array<int, 64> Reference(const std::array<double, 64>& coefficients) {
  std::array<int, 64> pixels;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      double sum = 0;
      for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
          const double cu = u == 0 ? std::sqrt(0.5) : 1, cv = v == 0 ? std::sqrt(0.5) : 1;
          sum += cu * cv / 4 * coefficients[static_cast<size_t>(v * 8 + u)] *
                 std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
                 std::cos((2 * y + 1) * v * std::numbers::pi / 16);
        }
      }
      pixels[static_cast<size_t>(y * 8 + x)] =
          static_cast<int>(std::clamp(std::nearbyint(sum + 128), 0.0, 255.0));
    }
  }
  return pixels;
}

void ExpectBlock(const TDecodedPacket& packet, int block, const std::array<double, 64>& coefficients,
                 const std::string& what) {
  const std::array<int, 64> expected = Reference(coefficients);
  int worst = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int got = packet.pixels[static_cast<size_t>(y * kPacketWidth + block * 8 + x)];
      worst = std::max(worst, std::abs(got - expected[static_cast<size_t>(y * 8 + x)]));
    }
  }
  EXPECT_LE(worst, 1) << what << ", block " << block;
}

TEST(BlockCodec, HandBuiltCodesAtTheTablesEdges) {
  // Quality 50: the steps are the base table itself.
  const auto step = [](int natural) {
    return static_cast<double>(kBaseQuantisation[static_cast<size_t>(natural)]);
  };
  {
    // DC of category 11 (the longest DC code, 9 bits): 1023 up, then back down by 2046 -
    // the predictor runs on within the packet.
    const std::vector<uint8_t> data = THandPacket(50)
                                          .Code("111111110")
                                          .Bits(0b11111111111, 11)
                                          .Code("1010")  // +2047
                                          .Code("111111110")
                                          .Bits(0b00000000000, 11)
                                          .Code("1010")  // -2047
                                          .Code("100")
                                          .Bits(0b101, 3)
                                          .Code("1010")  // +5
                                          .EmptyBlocks(11)
                                          .Done();
    const TDecodedPacket packet = Decode(data);
    ASSERT_EQ(packet.fault, TPacketFault::pfNone);
    ASSERT_EQ(packet.blocks, kBlocksPerPacket);
    for (const auto& [block, dc] : {std::pair{0, 2047}, std::pair{1, 0}, std::pair{2, 5}, std::pair{13, 5}}) {
      std::array<double, 64> c{};
      c[0] = dc * step(0);
      ExpectBlock(packet, block, c, "DC " + std::to_string(dc));
    }
  }
  {
    // Zero runs: ZRL ZRL then run 15 of size 1 reaches zig-zag position 1 + 16 + 16 + 15 = 48;
    // the last and longest AC code (0xFA: run 15, size 10; sixteen bits)
    // reaches position 16.
    const std::vector<uint8_t> data = THandPacket(50)
                                          .Code("00")
                                          .Code("11111111001")
                                          .Code("11111111001")  // ZRL ZRL
                                          .Code("1111111111110101")
                                          .Bits(1, 1)  // 0xF1: run 15, size 1: +1
                                          .Code("1010")
                                          .Code("00")
                                          .Code("1111111111111110")
                                          .Bits(0b0000000000, 10)  // 0xFA: -1023
                                          .Code("00")
                                          .Bits(0b1, 1)  // 0x01: +1 at 17
                                          .Code("1010")
                                          .EmptyBlocks(12)
                                          .Done();
    const TDecodedPacket packet = Decode(data);
    ASSERT_EQ(packet.fault, TPacketFault::pfNone);
    ASSERT_EQ(packet.blocks, kBlocksPerPacket);
    std::array<double, 64> first{};
    first[kZigzag[48]] = step(kZigzag[48]);
    ExpectBlock(packet, 0, first, "ZRL");
    std::array<double, 64> second{};
    second[kZigzag[16]] = -1023 * step(kZigzag[16]);
    second[kZigzag[17]] = step(kZigzag[17]);
    ExpectBlock(packet, 1, second, "longest AC code");
  }
  {
    // A block filled to its 63rd coefficient needs no end of block: the next block follows at once.
    THandPacket hand(50);
    hand.Code("00");
    for (int k = 1; k < 64; ++k) hand.Code("00").Bits(1, 1);  // 0x01: +1
    const std::vector<uint8_t> data = hand.EmptyBlocks(13).Done();
    const TDecodedPacket packet = Decode(data);
    ASSERT_EQ(packet.fault, TPacketFault::pfNone);
    ASSERT_EQ(packet.blocks, kBlocksPerPacket);
    std::array<double, 64> full{};
    for (int natural = 1; natural < 64; ++natural) full[static_cast<size_t>(natural)] = step(natural);
    ExpectBlock(packet, 0, full, "full block");
    ExpectBlock(packet, 13, {}, "after the full block");
  }
}

// Bad packets: the fault named, the blocks before it kept, nothing after it believed.
TEST(BlockCodec, BadPacketsEndAtTheirFault) {
  const std::vector<uint8_t> good = Encode(14, 60, Picture(3));
  const TDecodedPacket whole = Decode(good);
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<uint8_t> one_byte_short(good.begin(), good.end() - 1);
  const struct {
    const char* name;
    std::vector<uint8_t> data;
    TPacketFault fault;
    int min_blocks;
    int max_blocks;
  } cases[] = {
      {"empty", {}, TPacketFault::pfHeaderCut, 0, 0},
      {"header only, cut", {14, 0, 0, 0xFF, 0xF0}, TPacketFault::pfHeaderCut, 0, 0},
      {"quality 0", THandPacket(0).EmptyBlocks(14).Done(), TPacketFault::pfBadQuality, 0, 0},
      {"quality 101", THandPacket(101).EmptyBlocks(14).Done(), TPacketFault::pfBadQuality, 0, 0},
      {"MCU past the line", THandPacket(50, 196).EmptyBlocks(14).Done(), TPacketFault::pfBadMcu, 0, 0},
      {"MCU inside a packet", THandPacket(50, 15).EmptyBlocks(14).Done(), TPacketFault::pfBadMcu, 0, 0},
      {"MCU of the line's last block", THandPacket(50, 195).EmptyBlocks(14).Done(), TPacketFault::pfBadMcu, 0,
       0},
      {"no data", THandPacket(50).Done(), TPacketFault::pfTruncated, 0, 0},
      {"DC code that does not exist", THandPacket(50).EmptyBlocks(2).Code("111111111").EmptyBlocks(11).Done(),
       TPacketFault::pfBadCode, 2, 2},
      {"AC code that does not exist",
       THandPacket(50).EmptyBlocks(5).Code("00").Code("1111111111111111").EmptyBlocks(8).Done(),
       TPacketFault::pfBadCode, 5, 5},
      {"run past the 64th coefficient",
       THandPacket(50)
           .EmptyBlocks(3)
           .Code("00")
           .Code("11111111001")
           .Code("11111111001")
           .Code("11111111001")
           .Code("11111111001")
           .EmptyBlocks(10)
           .Done(),
       TPacketFault::pfBadCode, 3, 3},
      {"cut in half", cut, TPacketFault::pfTruncated, 1, 12},
      {"last byte missing", one_byte_short, TPacketFault::pfTruncated, 13, 13},
  };
  for (const auto& c : cases) {
    const TDecodedPacket packet = Decode(c.data);
    EXPECT_EQ(packet.fault, c.fault) << c.name << ": " << PacketFaultText(packet.fault);
    EXPECT_GE(packet.blocks, c.min_blocks) << c.name;
    EXPECT_LE(packet.blocks, c.max_blocks) << c.name;
    // What was decoded is what the whole packet gives there; the rest black.
    if (c.data.size() > kImageHeaderBytes && c.data[0] == 14 && c.data[5] == 60) {
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < kPacketWidth; ++x) {
          const size_t i = static_cast<size_t>(y * kPacketWidth + x);
          EXPECT_EQ(packet.pixels[i], x / 8 < packet.blocks ? whole.pixels[i] : 0) << c.name;
        }
      }
    }
  }
}

// The encoder refuses what no packet can say.
TEST(BlockCodec, EncoderRefusesImpossibleHeaders) {
  const TPacketPixels picture = Picture(1);
  for (const auto& [mcu, quality] :
       {std::pair{0, 0}, std::pair{0, 101}, std::pair{196, 50}, std::pair{7, 50}, std::pair{-14, 50}}) {
    std::vector<uint8_t> out;
    EXPECT_THROW(TBlockEncoder().Encode(mcu, quality, picture, out), std::invalid_argument)
        << mcu << " " << quality;
  }
}

}  // namespace
}  // namespace pellmark::lrpt
