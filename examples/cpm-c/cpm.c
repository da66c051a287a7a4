/* Kestrel CP/M C library: file control blocks over the BDOS calls. */
#include "cpm.h"

#include <stdio.h>
#include <string.h>

/* Each '\n' goes out as CR then LF through BDOS console output, so printf's lines end as the
   console expects; c comes back unchanged, as putchar's contract asks. */
int putchar(int c) {
  if (c == '\n') bdos(CPM_CONOUT, '\r');
  bdos(CPM_CONOUT, (uint8_t)c);
  return c;
}

static const char *field(char *out, uint8_t size, const char *in) {
  uint8_t i = 0;
  while (*in && *in != '.' && *in != ' ') {
    char c = *in++;
    if (c == '*') {
      while (i < size) out[i++] = '?';
    } else if (i < size) {
      out[i++] = (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
    }
  }
  return in;
}

int cpm_fcb_set(cpm_fcb *fcb, const char *name) {
  memset(fcb, 0, sizeof *fcb);
  memset(fcb->name, ' ', 11);
  if (name[0] && name[1] == ':') {
    /* Masking with 0x5F makes a lower-case letter a capital, so "b:" gives drive 2. */
    char d = name[0] & 0x5F;
    if (d < 'A' || d > 'P') return -1;
    fcb->drive = (uint8_t)(d - 'A' + 1);
    name += 2;
  }
  name = field(fcb->name, 8, name);
  if (*name == '.') name = field(fcb->type, 3, name + 1);
  /* Fails when no name was given (the first character is still a blank) or text is left over, as
     in "A.B.C" or "NAME X". */
  return (fcb->name[0] == ' ' || *name) ? -1 : 0;
}

uint8_t cpm_open(cpm_fcb *fcb) {
  /* Zeroing the extent and record counters makes sequential access start at the first record. */
  fcb->ex = fcb->s2 = fcb->cr = 0;
  return bdos(CPM_OPEN, (uint16_t)fcb);
}

uint8_t cpm_close(cpm_fcb *fcb) { return bdos(CPM_CLOSE, (uint16_t)fcb); }

uint8_t cpm_make(cpm_fcb *fcb) {
  fcb->ex = fcb->s2 = fcb->cr = 0;
  return bdos(CPM_MAKE, (uint16_t)fcb);
}

uint8_t cpm_delete(cpm_fcb *fcb) { return bdos(CPM_DELETE, (uint16_t)fcb); }

uint8_t cpm_rename_fcb(const cpm_fcb *from, const cpm_fcb *to) {
  /* The new name goes in the second half of the 32-byte block. */
  static uint8_t block[36];
  memcpy(block, from, 16);
  memcpy(block + 16, to, 16);
  /* The second half's drive byte is copied from the first, so the rename stays on from's drive
     whatever to names. */
  block[16] = block[0];
  return bdos(CPM_RENAME, (uint16_t)block);
}

uint8_t cpm_rename(cpm_fcb *fcb, const char *new_name) {
  cpm_fcb target;
  if (cpm_fcb_set(&target, new_name)) return CPM_ERROR;
  return cpm_rename_fcb(fcb, &target);
}

uint8_t cpm_read(cpm_fcb *fcb, void *record) {
  bdos(CPM_SETDMA, (uint16_t)record);
  return bdos(CPM_READ, (uint16_t)fcb);
}

uint8_t cpm_write(cpm_fcb *fcb, const void *record) {
  bdos(CPM_SETDMA, (uint16_t)record);
  return bdos(CPM_WRITE, (uint16_t)fcb);
}

static void set_random(cpm_fcb *fcb, uint16_t number) {
  fcb->r0 = (uint8_t)number;
  fcb->r1 = (uint8_t)(number >> 8);
  /* r2 stays zero, so only record numbers 0 to 65535 are reachable. */
  fcb->r2 = 0;
}

uint8_t cpm_read_random(cpm_fcb *fcb, uint16_t number, void *record) {
  set_random(fcb, number);
  bdos(CPM_SETDMA, (uint16_t)record);
  return bdos(CPM_READ_RANDOM, (uint16_t)fcb);
}

uint8_t cpm_write_random(cpm_fcb *fcb, uint16_t number, const void *record, uint8_t zero_fill) {
  set_random(fcb, number);
  bdos(CPM_SETDMA, (uint16_t)record);
  return bdos(zero_fill ? CPM_WRITE_ZERO : CPM_WRITE_RANDOM, (uint16_t)fcb);
}

uint16_t cpm_size(cpm_fcb *fcb) {
  bdos(CPM_SIZE, (uint16_t)fcb);
  return (uint16_t)(fcb->r0 | (fcb->r1 << 8));
}

const char *cpm_tail(void) {
  char *tail = (char *)0x0081;
  /* The tail's length is at 0x80; a zero is written right after its last character. */
  tail[*(uint8_t *)0x0080] = 0;
  return tail;
}

const uint8_t *cpm_search(cpm_fcb *fcb, uint8_t first) {
  static uint8_t entries[CPM_RECORD];
  uint8_t found;
  bdos(CPM_SETDMA, (uint16_t)entries);
  found = bdos(first ? CPM_FIRST : CPM_NEXT, (uint16_t)fcb);
  /* The BDOS returns 0 to 3 for the entry's place in the 128-byte record, 32 bytes each; anything
     else means none found. */
  return found > 3 ? 0 : entries + 32 * found;
}

uint8_t cpm_wildcard(const cpm_fcb *fcb) { return memchr(fcb->name, '?', 11) != 0; }

void cpm_puts(const char *text) {
  while (*text) putchar(*text++);
}

void cpm_put_number(uint32_t value, uint8_t width) {
  char digits[10];
  uint8_t n = 0;
  /* do-while, so the value 0 still prints one digit; 42 with width 5 prints "   42". */
  do {
    digits[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  while (width-- > n) putchar(' ');
  while (n) putchar(digits[--n]);
}

void cpm_put_name(const cpm_fcb *fcb, uint8_t drive) {
  const char *c = fcb->name;
  if (drive) {
    /* BDOS function 25 gives the current drive counting from 0. */
    putchar(fcb->drive ? 'A' - 1 + fcb->drive : 'A' + (bdos(CPM_CURRENT, 0) & 0x0F));
    putchar(':');
  }
  for (uint8_t i = 0; i < 11; ++i, ++c) {
    const char ch = *c & 0x7F;
    if (i == 8 && (fcb->type[0] & 0x7F) != ' ') putchar('.');
    if (ch != ' ') putchar(ch);
  }
}
