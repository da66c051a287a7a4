/* SUBMIT.COM: SUBMIT name [arguments] runs the command lines of NAME.SUB
   as if typed: $1 to $9 become the arguments, $$ a dollar sign. The lines
   go to A:$$$.SUB, one record each and the last first, which the CCP takes
   from the end after the warm start that ends this program. NAME.SUB ends
   at a Ctrl-Z or at the NULs a copy of a text file may be padded with. */
#include <stdio.h>
#include <string.h>

#include "cpm.h"

#define MAX_LINES 64
#define MAX_LINE 125
#define STR_(x) #x
#define STR(x) STR_(x)

static char lines[MAX_LINES][MAX_LINE + 1];
static uint8_t count;
static char *args[10];
static uint8_t nargs;
static uint8_t record[CPM_RECORD];

static void split(char *tail) {
  while (*tail && nargs < 10) {
    while (*tail == ' ') *tail++ = 0;
    if (!*tail) break;
    args[nargs++] = tail;
    while (*tail && *tail != ' ') ++tail;
  }
  if (*tail) *tail = 0;
}

static const char *too_much; /* why the lines did not fit */

static int lines_full(void) {
  if (count < MAX_LINES) return 0;
  too_much = "more than " STR(MAX_LINES) " lines";
  return 1;
}

/* Appends c to the current line; 0 when there is no room for it. */
static int put(uint8_t *length, char c) {
  if (lines_full()) return 0;
  if (*length >= MAX_LINE) {
    too_much = "a line longer than " STR(MAX_LINE) " characters";
    return 0;
  }
  lines[count][(*length)++] = c;
  return 1;
}

static int read_lines(cpm_fcb *f) {
  uint8_t length = 0, dollar = 0;
  while (cpm_read(f, record) == 0) {
    for (uint8_t i = 0; i < CPM_RECORD; ++i) {
      const char c = (char)record[i];
      if (c == 0x1A || c == 0) goto done;
      if (dollar) {
        dollar = 0;
        if (c >= '1' && c <= '9') {
          const uint8_t n = (uint8_t)(c - '0');
          if (n < nargs)
            for (const char *a = args[n]; *a; ++a)
              if (!put(&length, *a)) return 0;
          continue;
        }
        if (c != '$' && !put(&length, '$')) return 0;
      } else if (c == '$') {
        dollar = 1;
        continue;
      }
      if (c == '\r') continue;
      if (c == '\n') {
        if (lines_full()) return 0;
        lines[count++][length] = 0;
        length = 0;
        continue;
      }
      if (!put(&length, c)) return 0;
    }
  }
done:
  if (length) lines[count++][length] = 0;
  return 1;
}

void main(void) {
  static char tail[128];
  cpm_fcb f;
  strcpy(tail, cpm_tail());
  split(tail);
  if (!nargs || cpm_fcb_set(&f, args[0])) {
    printf("Usage: SUBMIT name [arguments]\n");
    return;
  }
  if (f.type[0] == ' ') memcpy(f.type, "SUB", 3);
  if (cpm_open(&f) == CPM_ERROR) {
    printf("No file %s.SUB\n", args[0]);
    return;
  }
  if (!read_lines(&f)) {
    printf("SUBMIT: %s\n", too_much);
    return;
  }
  cpm_fcb_set(&f, "A:$$$.SUB");
  cpm_delete(&f);
  if (cpm_make(&f) == CPM_ERROR) {
    printf("SUBMIT: directory full\n");
    return;
  }
  while (count) {
    const char *line = lines[--count];
    memset(record, 0, CPM_RECORD);
    record[0] = (uint8_t)strlen(line);
    memcpy(record + 1, line, record[0]);
    if (cpm_write(&f, record)) {
      printf("SUBMIT: disk full\n");
      cpm_close(&f);
      cpm_delete(&f);
      return;
    }
  }
  cpm_close(&f);
}
