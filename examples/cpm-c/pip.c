/* PIP.COM: copies files from drive to drive, joins them, and takes them
   from the console or sends them to the console or the printer.

   PIP d:=afn[,afn...]      each file under its own name onto drive d:
   PIP ufn=src[,src...]     one file made of the sources in turn
   PIP CON:=src  LST:=src   to the console or the printer (also PRN:)
   PIP                      commands after a "*" until an empty line

   A source is a file name (wildcards allowed), d: (the destination's name
   on drive d:) or CON: (lines typed until ^Z). Options in brackets after
   any name: [V] reads every record written back and compares it, [O]
   joins files whole instead of as text, [W] replaces a read-only
   destination.

   A file copied alone is copied whole. Joined files, the console and the
   devices are text: each source ends at its first ^Z, and a text file
   written ends in ^Z. A destination file is written as NAME.$$$ and takes
   its name only when complete: after any error the old file is as it was. */
#include <stdio.h>
#include <string.h>

#include "cpm.h"

#define CTRL_Z 0x1A
#define MAX_SOURCES 8
#define MAX_NAMES 256
#define STACK_ROOM 0x200

enum { ITEM_FILE, ITEM_DRIVE, ITEM_CON, ITEM_LST };

typedef struct {
  uint8_t kind;
  cpm_fcb fcb;
} item;

static item dest, sources[MAX_SOURCES];
static uint8_t source_count;
static uint8_t verify, object, replace_ro;

/* The files one source names, found before any is copied: copying moves
   the BDOS's place in the directory. */
static char names[MAX_NAMES][11];
static uint16_t name_count;

static uint8_t *buffer;
static uint16_t capacity, fill;
static cpm_fcb target; /* the destination's own name */
static cpm_fcb out;    /* NAME.$$$ while it is written */
static uint16_t out_record;
static uint8_t target_ro, text_written, failed;
static uint8_t record[CPM_RECORD];
static uint8_t line[2 + 128];

/* Only the first error of a command is shown: the rest follow from it. */
static void fail(const char *what, const cpm_fcb *fcb) {
  if (failed) return;
  failed = 1;
  cpm_puts(what);
  if (fcb) {
    cpm_puts(": ");
    cpm_put_name(fcb, 1);
  }
  putchar('\n');
}

static char *skip(char *p) {
  while (*p == ' ') ++p;
  return p;
}

/* A name and the options after it into it; 0 when it is no name. */
static char *parse_item(char *p, item *it) {
  char text[16];
  uint8_t n = 0;
  p = skip(p);
  while (*p && !strchr(",=[ ", *p)) {
    if (n == sizeof text - 1 || strchr(";<>", *p)) return 0;
    text[n++] = *p++;
  }
  text[n] = 0;
  p = skip(p);
  while (*p == '[') {
    for (++p; *p && *p != ']'; ++p) {
      if (*p == 'V')
        verify = 1;
      else if (*p == 'O')
        object = 1;
      else if (*p == 'W')
        replace_ro = 1;
      else if (*p != ' ')
        return 0;
    }
    if (*p) ++p;
    p = skip(p);
  }
  memset(it, 0, sizeof *it);
  if (n == 2 && text[1] == ':') {
    if (text[0] < 'A' || text[0] > 'P') return 0;
    it->kind = ITEM_DRIVE;
    it->fcb.drive = (uint8_t)(text[0] - 'A' + 1);
  } else if (n == 4 && text[3] == ':') {
    if (!memcmp(text, "CON", 3))
      it->kind = ITEM_CON;
    else if (!memcmp(text, "LST", 3) || !memcmp(text, "PRN", 3))
      it->kind = ITEM_LST;
    else
      return 0;
  } else if (cpm_fcb_set(&it->fcb, text) || memchr(it->fcb.name, ':', 11)) {
    return 0;
  }
  return p;
}

static uint8_t to_device(void) { return dest.kind == ITEM_CON || dest.kind == ITEM_LST; }

/* Writes the whole records in the buffer (a device gets every byte) and
   keeps the rest at its start. */
static void flush(void) {
  uint16_t records = fill / CPM_RECORD, i;
  uint8_t *p;
  if (to_device()) {
    for (i = 0; i < fill; ++i) bdos(dest.kind == ITEM_CON ? CPM_CONOUT : CPM_LIST, buffer[i]);
    fill = 0;
    return;
  }
  for (i = 0, p = buffer; i < records && !failed; ++i, p += CPM_RECORD) {
    const uint8_t code = cpm_write_random(&out, out_record + i, p, 0);
    if (code) fail(code == 2 ? "DISK FULL" : code == 5 ? "DIRECTORY FULL" : "WRITE ERROR", &target);
  }
  for (i = 0, p = buffer; verify && i < records && !failed; ++i, p += CPM_RECORD)
    if (cpm_read_random(&out, out_record + i, record) || memcmp(record, p, CPM_RECORD))
      fail("VERIFY ERROR", &target);
  out_record += records;
  fill -= records * CPM_RECORD;
  memmove(buffer, buffer + records * CPM_RECORD, fill);
}

static void put(uint8_t c) {
  if (fill == capacity) flush();
  buffer[fill++] = c;
}

/* The destination file is made as NAME.$$$; a read-only one is kept
   unless [W] was given. */
static uint8_t begin(void) {
  const uint8_t *entry;
  fill = 0;
  out_record = 0;
  text_written = 0;
  if (to_device()) return 1;
  entry = cpm_search(&target, 1);
  target_ro = entry && (entry[9] & 0x80);
  if (target_ro && !replace_ro) {
    fail("DESTINATION IS R/O", &target);
    return 0;
  }
  memcpy(&out, &target, sizeof out);
  memcpy(out.type, "$$$", 3);
  cpm_delete(&out);
  if (cpm_make(&out) == CPM_ERROR) {
    fail("DIRECTORY FULL", &target);
    return 0;
  }
  return 1;
}

/* Text ends in ^Z, a file in whole records; the copy takes the
   destination's name only when all of it was written. */
static void finish(void) {
  if (to_device()) {
    flush();
    return;
  }
  if (text_written) put(CTRL_Z);
  while (fill % CPM_RECORD) put(CTRL_Z);
  flush();
  if (cpm_close(&out) == CPM_ERROR) fail("CANNOT CLOSE", &target);
  if (failed) {
    cpm_delete(&out);
    return;
  }
  if (target_ro) bdos(CPM_ATTRIB, (uint16_t)&target); /* plain attributes, so it may go */
  cpm_delete(&target);
  cpm_rename_fcb(&out, &target);
}

/* A file's records read straight into the buffer; text stops at ^Z. */
static void append_file(cpm_fcb *src, uint8_t text) {
  if (cpm_open(src) == CPM_ERROR) {
    fail("NO FILE", src);
    return;
  }
  if (text) text_written = 1;
  while (!failed) {
    uint8_t *at, *end;
    if (capacity - fill < CPM_RECORD) flush();
    at = buffer + fill;
    if (cpm_read(src, at)) break;
    if (text && (end = memchr(at, CTRL_Z, CPM_RECORD)) != 0) {
      fill = (uint16_t)(end - buffer);
      break;
    }
    fill += CPM_RECORD;
  }
}

/* Lines typed (the BDOS's line editing) until one holds ^Z. */
static void append_console(void) {
  text_written = 1;
  while (!failed) {
    uint8_t i;
    line[0] = 126;
    bdos(CPM_READLINE, (uint16_t)line);
    bdos(CPM_CONOUT, '\n');
    for (i = 0; i < line[1]; ++i) {
      if (line[2 + i] == CTRL_Z) return;
      put(line[2 + i]);
    }
    put('\r');
    put('\n');
  }
}

/* The files a name stands for, each once (a file may have several
   directory entries). */
static uint16_t expand(cpm_fcb *pattern) {
  const uint8_t *entry;
  name_count = 0;
  for (entry = cpm_search(pattern, 1); entry; entry = cpm_search(pattern, 0)) {
    char name[11];
    uint16_t i;
    for (i = 0; i < 11; ++i) name[i] = entry[1 + i] & 0x7F;
    for (i = 0; i < name_count && memcmp(names[i], name, 11); ++i) continue;
    if (i < name_count) continue;
    if (name_count == MAX_NAMES) {
      fail("TOO MANY FILES", pattern);
      return 0;
    }
    memcpy(names[name_count++], name, 11);
  }
  if (!name_count) fail("NO FILE", pattern);
  return name_count;
}

static uint8_t is_com(const cpm_fcb *fcb) { return !memcmp(fcb->type, "COM", 3); }

static void copy(void) {
  uint8_t s;
  uint16_t n;
  if (dest.kind == ITEM_DRIVE) {
    uint8_t shown = 0;
    for (s = 0; s < source_count && !failed; ++s) {
      cpm_fcb *src = &sources[s].fcb;
      for (n = 0, expand(src); n < name_count && !failed; ++n) {
        if (!shown++) cpm_puts("COPYING -\n");
        memcpy(src->name, names[n], 11);
        memset(&target, 0, sizeof target);
        target.drive = dest.fcb.drive;
        memcpy(target.name, names[n], 11);
        cpm_put_name(src, 0);
        putchar('\n');
        if (begin()) {
          append_file(src, 0);
          finish();
        }
      }
    }
    return;
  }
  memcpy(&target, &dest.fcb, sizeof target);
  if (!begin()) return;
  for (s = 0; s < source_count && !failed; ++s) {
    item *it = &sources[s];
    if (it->kind == ITEM_CON) {
      append_console();
      continue;
    }
    if (it->kind == ITEM_DRIVE) memcpy(it->fcb.name, dest.fcb.name, 11);
    for (n = 0, expand(&it->fcb); n < name_count && !failed; ++n) {
      memcpy(it->fcb.name, names[n], 11);
      /* Text unless one file alone, a .COM file or [O]. */
      append_file(&it->fcb,
                  !object && (to_device() || source_count > 1 || name_count > 1) && !is_com(&it->fcb));
    }
  }
  finish();
}

static void command(char *p) {
  uint8_t s;
  verify = object = replace_ro = failed = 0;
  source_count = 0;
  p = parse_item(p, &dest);
  while (p && *p == (source_count ? ',' : '=')) {
    if (source_count == MAX_SOURCES) {
      fail("TOO MANY SOURCES", 0);
      return;
    }
    p = parse_item(p + 1, &sources[source_count++]);
  }
  if (!p || *p || !source_count) {
    fail("INVALID FORMAT", 0);
    return;
  }
  if (dest.kind == ITEM_FILE && cpm_wildcard(&dest.fcb)) {
    fail("INVALID DESTINATION", 0);
    return;
  }
  for (s = 0; s < source_count; ++s) {
    const uint8_t kind = sources[s].kind;
    if (kind == ITEM_LST || (kind == ITEM_DRIVE && dest.kind != ITEM_FILE) ||
        (kind == ITEM_CON && dest.kind == ITEM_DRIVE)) {
      fail("INVALID SOURCE", 0);
      return;
    }
  }
  copy();
}

void main(void) {
  char *tail = (char *)cpm_tail();
  /* All free memory up to the stack, in whole records. */
  buffer = cpm_heap;
  capacity = (uint16_t)((*(uint16_t *)6 - STACK_ROOM - (uint16_t)cpm_heap) & ~(CPM_RECORD - 1));
  if (*skip(tail)) {
    command(tail);
    return;
  }
  for (;;) {
    uint8_t i;
    putchar('*');
    line[0] = 127;
    bdos(CPM_READLINE, (uint16_t)line);
    bdos(CPM_CONOUT, '\n');
    if (!line[1]) return;
    for (i = 0; i < line[1]; ++i)
      if (line[2 + i] >= 'a' && line[2 + i] <= 'z') line[2 + i] -= 32;
    line[2 + line[1]] = 0;
    command((char *)line + 2);
  }
}
