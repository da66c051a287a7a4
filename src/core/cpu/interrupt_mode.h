#pragma once

#include <cstdint>

// The processor keeps the interrupt mode as IM's opcode bits (00h, 10h,
// 20h); people read it as the mode the program wrote.
constexpr int InterruptModeNumber(uint8_t stored) { return (stored >> 4) & 3; }
