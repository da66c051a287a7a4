#pragma once
// Bits of the on-chip registers by Zilog's names, shared by the register
// block and the peripherals that act on them.

#include <cstdint>

namespace bits {

// CNTLA0/CNTLA1
constexpr uint8_t CntlaRe = 0x40;  // receiver enable
constexpr uint8_t CntlaTe = 0x20;  // transmitter enable
constexpr uint8_t CntlaTeRe = CntlaTe | CntlaRe;
constexpr uint8_t CntlaEfr = 0x08;  // error flag reset (written 0)
// CNTLB0/CNTLB1
constexpr uint8_t CntlbPs = 0x20;  // prescaler divides by 30 instead of 10
constexpr uint8_t CntlbDr = 0x08;  // divide ratio 64 instead of 16
// STAT0/STAT1
constexpr uint8_t StatRdrf = 0x80;
constexpr uint8_t StatOvrn = 0x40;
constexpr uint8_t StatErrors = 0x70;  // OVRN, PE, FE
constexpr uint8_t StatRie = 0x08;
constexpr uint8_t StatTdre = 0x02;
constexpr uint8_t StatTie = 0x01;
constexpr uint8_t StatRieTie = StatRie | StatTie;
// TCR
constexpr uint8_t TcrTde0 = 0x01;
constexpr uint8_t TcrTde1 = 0x02;
constexpr uint8_t TcrTie0 = 0x10;
constexpr uint8_t TcrTie1 = 0x20;
constexpr uint8_t TcrTif0 = 0x40;
constexpr uint8_t TcrTif1 = 0x80;
// DSTAT
constexpr uint8_t DstatDe1 = 0x80;
constexpr uint8_t DstatDe0 = 0x40;
constexpr uint8_t DstatDwe1 = 0x20;
constexpr uint8_t DstatDwe0 = 0x10;
constexpr uint8_t DstatDie1 = 0x08;
constexpr uint8_t DstatDie0 = 0x04;
constexpr uint8_t DstatDme = 0x01;

// The timers' common prescaler divides the clock by 20.
constexpr uint32_t Prescale = 20;

}  // namespace bits
