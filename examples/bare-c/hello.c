/* A C program on the bare machine: serial channel 0 set up and driven
   through the on-chip registers, the MMU and timer registers read back. */
#include <stdint.h>

#include "z180.h"

static const char hex[] = "0123456789ABCDEF";
static uint8_t lines; /* zero from the start-up */

static void put(char c) {
  while (!(STAT0 & STAT_TDRE)) {
  }
  TDR0 = c;
}

static void puts_(const char *s) {
  while (*s) put(*s++);
}

static void put_hex(uint8_t v) {
  put(hex[v >> 4]);
  put(hex[v & 15]);
}

void main(void) {
  CNTLA0 = 0x64; /* receiver and transmitter on, 8N1 */
  CNTLB0 = 0x22; /* 9600 baud at 18.432 MHz */
  puts_("Hello from C on the bare Z180!\r\n");
  ++lines;
  puts_("CBAR ");
  put_hex(CBAR);
  puts_(", ICR ");
  put_hex(ICR);
  RLDR1L = 0x5A; /* a register that keeps what is written */
  puts_(", RLDR1L ");
  put_hex(RLDR1L);
  puts_("\r\nLines: ");
  put_hex(++lines);
  puts_("\r\n");
}
