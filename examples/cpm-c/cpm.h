/* Kestrel CP/M: a small C library for programs built with sdcc -mz180 and
   started by crt0.s: the BDOS calls, file control blocks and console
   output (putchar, so printf works). */
#ifndef KESTREL_CPM_H
#define KESTREL_CPM_H

#include <stdint.h>

/* A file control block as the BDOS reads and writes it. */
typedef struct {
  uint8_t drive; /* 0: the current drive, 1: A:, 2: B: */
  char name[8];  /* blank padded, capitals; bit 7 of type[0]: read-only */
  char type[3];
  uint8_t ex, s1, s2, rc;
  uint8_t al[16];
  uint8_t cr;
  uint8_t r0, r1, r2; /* the random record number */
} cpm_fcb;

enum {
  CPM_CONIN = 1,
  CPM_CONOUT = 2,
  CPM_LIST = 5,
  CPM_DIRECT = 6,
  CPM_PRINT = 9,
  CPM_READLINE = 10,
  CPM_STATUS = 11,
  CPM_VERSION = 12,
  CPM_RESET = 13,
  CPM_SELECT = 14,
  CPM_OPEN = 15,
  CPM_CLOSE = 16,
  CPM_FIRST = 17,
  CPM_NEXT = 18,
  CPM_DELETE = 19,
  CPM_READ = 20,
  CPM_WRITE = 21,
  CPM_MAKE = 22,
  CPM_RENAME = 23,
  CPM_LOGIN = 24,
  CPM_CURRENT = 25,
  CPM_SETDMA = 26,
  CPM_ALLOC = 27,
  CPM_PROTECT = 28,
  CPM_ROVEC = 29,
  CPM_ATTRIB = 30,
  CPM_DPB = 31,
  CPM_USER = 32,
  CPM_READ_RANDOM = 33,
  CPM_WRITE_RANDOM = 34,
  CPM_SIZE = 35,
  CPM_SET_RANDOM = 36,
  CPM_RESET_DRIVES = 37,
  CPM_WRITE_ZERO = 40
};

#define CPM_RECORD 128
#define CPM_ERROR 0xFF /* open, close, make, delete, rename: no such file */

/* The BDOS call: function fn with DE = de; A (bdos) or HL (bdos_hl). */
uint8_t bdos(uint8_t fn, uint16_t de);
uint16_t bdos_hl(uint8_t fn, uint16_t de);

/* "B:NAME.TYP" into a cleared FCB; * and ? as wildcards. 0, or -1 when the
   text is no file name. */
int cpm_fcb_set(cpm_fcb *fcb, const char *name);

uint8_t cpm_open(cpm_fcb *fcb);
uint8_t cpm_close(cpm_fcb *fcb);
uint8_t cpm_make(cpm_fcb *fcb); /* deletes no older file of that name */
uint8_t cpm_delete(cpm_fcb *fcb);
uint8_t cpm_rename(cpm_fcb *fcb, const char *new_name);
/* One record of 128 bytes: 0, or the BDOS's end-of-file or full code. */
uint8_t cpm_read(cpm_fcb *fcb, void *record);
uint8_t cpm_write(cpm_fcb *fcb, const void *record);
uint8_t cpm_read_random(cpm_fcb *fcb, uint16_t number, void *record);
uint8_t cpm_write_random(cpm_fcb *fcb, uint16_t number, const void *record, uint8_t zero_fill);
uint16_t cpm_size(cpm_fcb *fcb); /* in records */

/* The command tail, 0-terminated, with its leading blank. */
const char *cpm_tail(void);

/* Renames from's file (its drive) to to's name. */
uint8_t cpm_rename_fcb(const cpm_fcb *from, const cpm_fcb *to);
/* Search (17, or 18 with first = 0) into a buffer of the library's: the
   directory entry found (user, name with attribute bits, ex, s1, s2, rc,
   blocks), or 0 when there is none. */
const uint8_t *cpm_search(cpm_fcb *fcb, uint8_t first);
/* Any ? in the name or type. */
uint8_t cpm_wildcard(const cpm_fcb *fcb);

/* Console output without printf: text (\n as CR LF), a number right-
   aligned in width columns, and a file name as "B:NAME.TYP" (the drive
   only with drive set; 0 there means the current drive). */
void cpm_puts(const char *text);
void cpm_put_number(uint32_t value, uint8_t width);
void cpm_put_name(const cpm_fcb *fcb, uint8_t drive);

/* The disk parameter block (function 31). */
typedef struct {
  uint16_t spt; /* records per track */
  uint8_t bsh, blm, exm;
  uint16_t dsm, drm; /* last block, last directory entry */
  uint8_t al0, al1;
  uint16_t cks, off; /* checked entries / 4, reserved tracks */
} cpm_dpb;

/* The first free byte after the program's data: from here to below the
   stack the program may use as it likes. */
extern uint8_t cpm_heap[];

#endif
