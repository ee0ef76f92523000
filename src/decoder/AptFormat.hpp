#pragma once
// The layout of a NOAA APT line at 4160 words a second, two lines a second. Column 0 of a
// decoded line is the first word of sync A.
namespace pellmark::decoder::apt {

inline constexpr double kWordRate = 4160.0;
inline constexpr int kLineWords = 2080;
inline constexpr double kCarrierHz = 2400.0;

inline constexpr int kSyncWords = 39;
inline constexpr int kSpaceWords = 47;
inline constexpr int kImageWords = 909;
inline constexpr int kTelemetryWords = 45;

inline constexpr int kImageA = kSyncWords + kSpaceWords;           // 86
inline constexpr int kTelemetryA = kImageA + kImageWords;          // 995
inline constexpr int kSyncB = kTelemetryA + kTelemetryWords;       // 1040
inline constexpr int kImageB = kSyncB + kSyncWords + kSpaceWords;  // 1126
inline constexpr int kTelemetryB = kImageB + kImageWords;          // 2035

// Sync A: four words low, then seven cycles of 1040 Hz (two words high, two low), then low.
inline constexpr int kSyncLeadWords = 4;
inline constexpr int kSyncCycles = 7;

// Telemetry frames: 16 wedges of 8 lines each. Wedges 1 to 8 step from 1/8 to 8/8 of full
// modulation, wedge 9 is zero modulation.
inline constexpr int kWedgeLines = 8;
inline constexpr int kWedgesPerFrame = 16;

}  // namespace pellmark::decoder::apt
