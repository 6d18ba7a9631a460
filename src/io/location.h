#pragma once

#include <cstdint>

/// Where a fatal error happened: a fixed pair per failing operation, shown
/// in the report as "SSSS:OOOO".
struct Location {
  uint16_t segment;
  uint16_t offset;
};

/// The console's operations.
inline constexpr Location kAtReadLine{0x1000, 0x0312};
inline constexpr Location kAtOutput{0x1000, 0x02C4};

/// The operations on the output file.
inline constexpr Location kAtFileName{0x1000, 0x00E8};
inline constexpr Location kAtOpen{0x1000, 0x0142};
inline constexpr Location kAtLock{0x1000, 0x0164};
inline constexpr Location kAtCut{0x1000, 0x01A6};
inline constexpr Location kAtWrite{0x1000, 0x01F0};
inline constexpr Location kAtClose{0x1000, 0x0230};
