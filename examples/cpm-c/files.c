/* FILES.COM: works the file system through the C library.

   FILES             makes BIG.DAT (100 KB, across extents, with records
                     rewritten and added at random), a sparse file, a
                     renamed and an erased file, and checks all of it
   FILES SUM name    shows a file's records and the sum of its bytes
   FILES FULL        writes FILL.DAT until the disk is full
   FILES DIR         makes empty files until the directory is full
   FILES PROTECT     sets the drive read-only, then tries to write
   FILES LOCK name   sets a file read-only, then tries to erase it
   FILES POKE name   writes a file's first record again (on a write-
                     protected disk the BDOS stops it with its R/O error)
   FILES CCP         overwrites the CCP and ends: the warm start reloads it */
#include <stdio.h>
#include <string.h>

#include "cpm.h"

#define BIG_RECORDS 800u

static uint8_t record[CPM_RECORD];
static uint16_t failures;

/* The bytes of record n; rewritten records (flip 0x55) differ. */
static void pattern(uint16_t n, uint8_t flip) {
  for (uint8_t i = 0; i < CPM_RECORD; ++i) record[i] = (uint8_t)(n + i * 7 + (n >> 8)) ^ flip;
}

static void fail(const char *what, uint16_t n, uint8_t code) {
  printf("FAIL %s %u (code %u)\n", what, n, code);
  ++failures;
}

static void expect(const char *what, uint16_t n, uint8_t flip) {
  uint8_t want[CPM_RECORD];
  memcpy(want, record, CPM_RECORD);
  pattern(n, flip);
  if (memcmp(want, record, CPM_RECORD)) fail(what, n, 0);
}

static uint8_t flip_of(uint16_t n) { return (n == 3 || n == 300 || n == 799 || n >= BIG_RECORDS) ? 0x55 : 0; }

static void big_file(void) {
  cpm_fcb f;
  uint16_t n;
  uint8_t code;
  cpm_fcb_set(&f, "BIG.TMP");
  cpm_delete(&f);
  if (cpm_make(&f) == CPM_ERROR) fail("make BIG.TMP", 0, CPM_ERROR);
  for (n = 0; n < BIG_RECORDS; ++n) {
    pattern(n, 0);
    if ((code = cpm_write(&f, record)) != 0) fail("write", n, code);
  }
  if ((code = cpm_close(&f)) != 0) fail("close", n, code);

  cpm_fcb_set(&f, "BIG.DAT");
  cpm_delete(&f);
  cpm_fcb_set(&f, "BIG.TMP");
  if ((code = cpm_rename(&f, "BIG.DAT")) != 0) fail("rename", 0, code);
  if (cpm_open(&f) != CPM_ERROR) fail("BIG.TMP still there", 0, 0);
  cpm_fcb_set(&f, "BIG.DAT");
  if ((code = cpm_open(&f)) == CPM_ERROR) fail("open BIG.DAT", 0, code);
  for (n = 0; (code = cpm_read(&f, record)) == 0; ++n) expect("sequential read", n, 0);
  if (n != BIG_RECORDS || code != 1) fail("sequential end", n, code);
  printf("BIG.DAT: %u records written and read back in order\n", n);

  /* Random reads downwards and upwards, then rewrites and two new records. */
  for (n = BIG_RECORDS - 1; n < BIG_RECORDS; n -= 97) {
    if ((code = cpm_read_random(&f, n, record)) != 0) fail("random read", n, code);
    expect("random read", n, 0);
  }
  for (n = 5; n < BIG_RECORDS; n += 131) {
    if ((code = cpm_read_random(&f, n, record)) != 0) fail("random read", n, code);
    expect("random read", n, 0);
  }
  static const uint16_t rewrites[] = {799, 3, 300, BIG_RECORDS, BIG_RECORDS + 1};
  for (uint8_t i = 0; i < 5; ++i) {
    pattern(rewrites[i], 0x55);
    if ((code = cpm_write_random(&f, rewrites[i], record, 0)) != 0) fail("random write", rewrites[i], code);
  }
  if ((code = cpm_close(&f)) != 0) fail("close BIG.DAT", 0, code);
  if ((n = cpm_size(&f)) != BIG_RECORDS + 2) fail("size", n, 0);
  cpm_open(&f);
  for (n = 0; (code = cpm_read(&f, record)) == 0; ++n) expect("read after rewrite", n, flip_of(n));
  if (n != BIG_RECORDS + 2) fail("records after rewrite", n, code);
  printf("BIG.DAT: %u records after random writes\n", n);
}

static void sparse_file(void) {
  cpm_fcb f;
  uint8_t code;
  cpm_fcb_set(&f, "SPARSE.DAT");
  cpm_delete(&f);
  cpm_make(&f);
  pattern(1200, 0);
  if ((code = cpm_write_random(&f, 1200, record, 1)) != 0) fail("zero-fill write", 1200, code);
  if ((code = cpm_read_random(&f, 1201, record)) != 0) fail("read after zero fill", 1201, code);
  for (uint8_t i = 0; i < CPM_RECORD; ++i)
    if (record[i]) fail("zero fill", 1201, record[i]);
  if ((code = cpm_read_random(&f, 1190, record)) != 1) fail("unwritten record", 1190, code);
  if ((code = cpm_read_random(&f, 1100, record)) != 4) fail("unwritten extent", 1100, code);
  /* Extent 0 exists since the make, without blocks. */
  if ((code = cpm_read_random(&f, 100, record)) != 1) fail("unwritten record", 100, code);
  cpm_close(&f);
  if (cpm_size(&f) != 1201) fail("sparse size", cpm_size(&f), 0);
  if ((code = cpm_delete(&f)) != 0) fail("erase", 0, code);
  if (cpm_open(&f) != CPM_ERROR) fail("erased file still opens", 0, 0);
  cpm_fcb_set(&f, "NOPE.DAT");
  if (cpm_open(&f) != CPM_ERROR) fail("missing file opens", 0, 0);
  printf("SPARSE.DAT: zero fill, unwritten records and erase\n");
}

static void text_file(void) {
  static const char text[] = "Written by FILES.COM under Kestrel CP/M.\r\n\x1a";
  cpm_fcb f;
  cpm_fcb_set(&f, "NOTE.TXT");
  cpm_delete(&f);
  cpm_make(&f);
  memset(record, 0x1a, CPM_RECORD);
  memcpy(record, text, sizeof text - 1);
  cpm_write(&f, record);
  cpm_close(&f);
}

static void sum(const char *name) {
  cpm_fcb f;
  uint16_t records = 0, total = 0;
  if (cpm_fcb_set(&f, name) || cpm_open(&f) == CPM_ERROR) {
    printf("NO FILE %s\n", name);
    return;
  }
  while (cpm_read(&f, record) == 0) {
    ++records;
    for (uint8_t i = 0; i < CPM_RECORD; ++i) total += record[i];
  }
  printf("%s: %u records, sum %04X\n", name, records, total);
}

static void fill_disk(void) {
  cpm_fcb f;
  uint16_t n = 0;
  uint8_t code;
  cpm_fcb_set(&f, "FILL.DAT");
  cpm_delete(&f);
  cpm_make(&f);
  do pattern(n, 0);
  while ((code = cpm_write(&f, record)) == 0 && ++n);
  printf("disk full: code %u after %u records\n", code, n);
  printf("close: %u\n", cpm_close(&f));
}

static void fill_directory(void) {
  cpm_fcb f;
  uint16_t n;
  char name[13];
  for (n = 0; n < 1000; ++n) {
    sprintf(name, "F%03u.DAT", n);
    cpm_fcb_set(&f, name);
    if (cpm_make(&f) == CPM_ERROR) break;
    cpm_close(&f);
  }
  printf("directory full after %u files\n", n);
}

void main(void) {
  const char *tail = cpm_tail();
  while (*tail == ' ') ++tail;
  if (!strncmp(tail, "SUM ", 4)) {
    sum(tail + 4);
  } else if (!strcmp(tail, "FULL")) {
    fill_disk();
  } else if (!strcmp(tail, "DIR")) {
    fill_directory();
  } else if (!strcmp(tail, "CCP")) {
    /* The CCP lies 0806 below the BDOS entry (at 0006), 2 KB long. */
    memset((void *)(*(uint16_t *)6 - 0x806), 0x76, 0x800);
  } else if (!strcmp(tail, "PROTECT")) {
    cpm_fcb f;
    bdos(CPM_PROTECT, 0);
    cpm_fcb_set(&f, "NEW.DAT");
    cpm_make(&f);
    printf("FAIL: made a file on a read-only drive\n");
  } else if (!strncmp(tail, "POKE ", 5)) {
    cpm_fcb f;
    if (cpm_fcb_set(&f, tail + 5) || cpm_open(&f) == CPM_ERROR) {
      printf("NO FILE %s\n", tail + 5);
    } else {
      /* The write's own answer, before the close writes the directory. */
      memset(record, 'X', CPM_RECORD);
      printf("%s: first record written, code %u\n", tail + 5, cpm_write(&f, record));
      printf("close: %u\n", cpm_close(&f));
    }
  } else if (!strncmp(tail, "LOCK ", 5)) {
    cpm_fcb f;
    cpm_fcb_set(&f, tail + 5);
    f.type[0] |= 0x80;
    bdos(CPM_ATTRIB, (uint16_t)&f);
    f.type[0] &= 0x7F;
    cpm_delete(&f);
    printf("FAIL: erased a read-only file\n");
  } else {
    big_file();
    sparse_file();
    text_file();
    printf(failures ? "FILES: %u FAILURES\n" : "FILES: ALL OK\n", failures);
  }
}
