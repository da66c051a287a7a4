/* STAT.COM: free space, file sizes and attributes, drive characteristics
   and user areas.

   STAT                each drive in use: "A: R/W, Space: 123k"
   STAT d:             "Bytes Remaining On d: 123k"
   STAT afn            the files sorted by name: records, bytes taken,
                       directory entries and access, then the space left
   STAT afn $R/O       sets them read-only ($R/W: read-write, $SYS: hidden
                       from DIR, $DIR: shown again)
   STAT [d:]DSK:       the drive's characteristics (without d: each drive
                       in use)
   STAT [d:]USR:       the current user and the user areas holding files
   STAT VAL:           these forms */
#include <stdio.h>
#include <string.h>

#include "cpm.h"

#define MAX_FILES 256

/* One entry per distinct file name: entries counts its directory entries, records sums their
   record counts and blocks sums the allocation blocks they hold. */
typedef struct {
  char name[11];
  uint8_t ro, sys, entries;
  uint16_t blocks;
  uint32_t records;
} file_info;

static file_info files[MAX_FILES];
static uint16_t file_count;
/* Set by select_drive and read by kilobytes, count_blocks and collect, so a drive must be selected
   before any of them is used. */
static const cpm_dpb *dpb;
static uint8_t current; /* the drive the program started on, 0: A: */

static void put_drive(uint8_t drive) {
  putchar('A' + drive);
  putchar(':');
}

static void select_drive(uint8_t drive) {
  bdos(CPM_SELECT, drive);
  dpb = (const cpm_dpb *)bdos_hl(CPM_DPB, 0);
}

/* bsh is the log2 of 128-byte records per block and 8 records make 1K, so blocks shift left by
   bsh-3: with bsh 4 (2K blocks), 10 blocks give 20k. */
static uint32_t kilobytes(uint32_t blocks) { return blocks << (dpb->bsh - 3); }

/* Walks the allocation vector one bit per block, most significant bit first, for blocks 0 to dsm,
   and counts the clear (free) bits. */
static uint32_t free_space(uint8_t drive) {
  const uint8_t *alv;
  uint16_t block, free = 0;
  uint8_t bit = 0x80; /* block 0 is bit 7 of the first byte */
  select_drive(drive);
  alv = (const uint8_t *)bdos_hl(CPM_ALLOC, 0);
  for (block = 0; block <= dpb->dsm; ++block) {
    if (!(*alv & bit)) ++free;
    bit >>= 1;
    if (!bit) {
      bit = 0x80;
      ++alv;
    }
  }
  return kilobytes(free);
}

static void remaining(uint8_t drive) {
  const uint32_t space = free_space(drive);
  cpm_puts("Bytes Remaining On ");
  put_drive(drive);
  putchar(' ');
  cpm_put_number(space, 0);
  cpm_puts("k\n");
}

/* The drives logged in, each with its access and free space. */
static void drives_in_use(void (*show)(uint8_t)) {
  /* Bit n of the login vector stands for drive n, A: being bit 0. */
  const uint16_t logged = bdos_hl(CPM_LOGIN, 0);
  for (uint8_t drive = 0; drive < 16; ++drive)
    if (logged & (1u << drive)) show(drive);
}

static void space_line(uint8_t drive) {
  const uint32_t space = free_space(drive);
  put_drive(drive);
  /* The read-only vector has the same one-bit-per-drive layout as the login vector. */
  cpm_puts(bdos_hl(CPM_ROVEC, 0) & (1u << drive) ? " R/O" : " R/W");
  cpm_puts(", Space: ");
  cpm_put_number(space, 0);
  cpm_puts("k\n");
}

static void figure(uint32_t value, const char *what) {
  cpm_put_number(value, 6);
  cpm_puts(": ");
  cpm_puts(what);
  putchar('\n');
}

static void characteristics(uint8_t drive) {
  select_drive(drive);
  cpm_puts("      ");
  put_drive(drive);
  cpm_puts(" Drive Characteristics\n");
  /* Blocks times 2^bsh records: dsm 242 with bsh 3 gives 243 × 8 = 1944 records. */
  figure(((uint32_t)dpb->dsm + 1) << dpb->bsh, "128 Byte Record Capacity");
  figure(kilobytes((uint32_t)dpb->dsm + 1), "Kilobyte Drive Capacity");
  figure((uint32_t)dpb->drm + 1, "32 Byte Directory Entries");
  /* cks counts checked directory records with its top bit masked off; each 128-byte record holds
     four 32-byte entries. */
  figure((uint32_t)(dpb->cks & 0x7FFF) * 4, "Checked Directory Entries");
  /* Each directory entry covers exm+1 logical extents of 128 records. */
  figure((uint32_t)(dpb->exm + 1) * 128, "Records/Extent");
  figure(dpb->blm + 1, "Records/Block");
  figure(dpb->spt, "Sectors/Track");
  figure(dpb->off, "Reserved Tracks");
}

static void users(uint8_t drive) {
  cpm_fcb any;
  const uint8_t *entry;
  uint16_t active = 0;
  bdos(CPM_SELECT, drive);
  /* Fills the FCB's first 13 bytes with '?', so the search matches any name, type and extent. */
  memset(&any, '?', 13); /* a drive code of ? finds every entry */
  for (entry = cpm_search(&any, 1); entry; entry = cpm_search(&any, 0))
    if (entry[0] < 16) active |= 1u << entry[0];
  cpm_puts("Active User : ");
  /* User code 0xFF reads the current user instead of setting it. */
  cpm_put_number(bdos(CPM_USER, 0xFF), 0);
  cpm_puts("\nActive Files:");
  for (uint8_t user = 0; user < 16; ++user)
    if (active & (1u << user)) {
      putchar(' ');
      cpm_put_number(user, 0);
    }
  putchar('\n');
}

/* Counts the used slots of an entry's 16-byte block map: with more than 256 blocks each number
   takes two bytes (at most 8 slots), otherwise one byte (at most 16). */
static uint8_t count_blocks(const uint8_t *map) {
  uint8_t n = 0;
  for (uint8_t i = 0; i < 16; ++i) {
    if (dpb->dsm > 255) {
      if (map[i] | map[i + 1]) ++n;
      ++i;
    } else if (map[i]) {
      ++n;
    }
  }
  return n;
}

/* The files the pattern names (current user), one line each in name
   order, every directory entry of a file added to its line. */
static uint8_t collect(cpm_fcb *pattern, uint8_t drive) {
  const uint8_t *entry;
  select_drive(drive);
  /* With ex and s2 set to '?', the search returns every extent entry of each file, not only the
     first. */
  pattern->ex = pattern->s2 = '?'; /* every entry of each file */
  file_count = 0;
  for (entry = cpm_search(pattern, 1); entry; entry = cpm_search(pattern, 0)) {
    char name[11];
    uint16_t i;
    file_info *f;
    /* Masking bit 7 drops the attribute flags, so entries of one file compare equal whatever their
       attributes. */
    for (i = 0; i < 11; ++i) name[i] = entry[1 + i] & 0x7F;
    /* Insertion into the sorted array: find the first name not below this one, then either add to
       that file or shift the rest up and insert. */
    for (i = 0; i < file_count && memcmp(files[i].name, name, 11) < 0; ++i) continue;
    f = &files[i];
    if (i == file_count || memcmp(f->name, name, 11)) {
      if (file_count == MAX_FILES) {
        cpm_puts("Too Many Files\n");
        return 0;
      }
      memmove(f + 1, f, (file_count - i) * sizeof *f);
      memset(f, 0, sizeof *f);
      memcpy(f->name, name, 11);
      /* Attributes come from the first entry found for the name. */
      f->ro = entry[9] & 0x80;
      f->sys = entry[10] & 0x80;
      ++file_count;
    }
    ++f->entries;
    /* The extent byte masked by exm gives the full 128-record extents before this one within the
       entry, plus its record count: exm 1, extent 3, count 40 gives 128 + 40. */
    f->records += (uint16_t)(entry[12] & dpb->exm) * 128 + entry[15];
    f->blocks += count_blocks(entry + 16);
  }
  if (!file_count) cpm_puts("File Not Found\n");
  return file_count != 0;
}

static void put_file(const file_info *f, uint8_t drive) {
  cpm_fcb fcb;
  /* FCB drive codes start at 1 for A:, 0 being the default drive. */
  fcb.drive = drive + 1;
  memcpy(fcb.name, f->name, 11);
  cpm_put_name(&fcb, 1);
}

static void list_files(cpm_fcb *pattern, uint8_t drive) {
  if (!collect(pattern, drive)) return;
  cpm_puts(" Recs  Bytes  Ext Acc\n");
  for (const file_info *f = files; f < files + file_count; ++f) {
    cpm_put_number(f->records, 5);
    cpm_put_number(kilobytes(f->blocks), 6);
    cpm_puts("k ");
    cpm_put_number(f->entries, 4);
    cpm_puts(f->ro ? " R/O " : " R/W ");
    if (f->sys) putchar('(');
    put_file(f, drive);
    if (f->sys) putchar(')');
    putchar('\n');
  }
  remaining(drive);
}

/* The index is the option's "which"; skipping the first character drops the '$' when printed. */
static const char *const kAttributes[] = {"$R/O", "$R/W", "$SYS", "$DIR"};

static void set_attributes(cpm_fcb *pattern, uint8_t drive, uint8_t which) {
  if (!collect(pattern, drive)) return;
  for (file_info *f = files; f < files + file_count; ++f) {
    cpm_fcb fcb;
    memset(&fcb, 0, sizeof fcb);
    fcb.drive = drive + 1;
    memcpy(fcb.name, f->name, 11);
    /* Options 0 and 1 set the read-only flag, 2 and 3 the system flag; the other flag keeps the
       value collect read. */
    if (which < 2)
      f->ro = which == 0;
    else
      f->sys = which == 2;
    /* The attribute call takes the flags from bit 7 of the first two type bytes: read-only in
       type[0], system in type[1]. */
    if (f->ro) fcb.type[0] |= 0x80;
    if (f->sys) fcb.type[1] |= 0x80;
    bdos(CPM_ATTRIB, (uint16_t)&fcb);
    put_file(f, drive);
    cpm_puts(" set to ");
    cpm_puts(kAttributes[which] + 1);
    putchar('\n');
  }
}

static void usage(void) {
  cpm_puts(
      "STAT                free space of the drives in use\n"
      "STAT d:             free space of drive d:\n"
      "STAT afn            sizes and access of files\n"
      "STAT afn $R/O       also $R/W $SYS $DIR: set the files' attributes\n"
      "STAT [d:]DSK:       drive characteristics\n"
      "STAT [d:]USR:       user areas with files\n");
}

static void invalid(const char *what, const char *text) {
  cpm_puts(what);
  cpm_puts(": ");
  cpm_puts(text);
  putchar('\n');
}

void main(void) {
  char *words[3] = {0, 0, 0};
  char *p = (char *)cpm_tail();
  uint8_t count = 0, drive;
  cpm_fcb pattern;
  current = bdos(CPM_CURRENT, 0) & 0x0F;
  drive = current;
  /* Splits the tail into at most three words by overwriting spaces with NULs; a third word makes
     the command invalid below. */
  while (*p) {
    while (*p == ' ') *p++ = 0;
    if (!*p) break;
    if (count == 3) break;
    words[count++] = p;
    while (*p && *p != ' ') ++p;
  }
  if (!count) {
    drives_in_use(space_line);
  } else if (count > 2 || (count == 2 && words[1][0] != '$')) {
    invalid("Invalid Command", words[count - 1]);
  } else {
    char *word = words[0];
    /* A leading "d:" picks the drive, and word then points past it. */
    const uint8_t named = word[0] && word[1] == ':';
    if (named) {
      if (word[0] < 'A' || word[0] > 'P') {
        invalid("Invalid Drive", word);
        return;
      }
      drive = (uint8_t)(word[0] - 'A');
      word += 2;
    }
    if (count == 1 && !strcmp(word, "DSK:")) {
      if (named)
        characteristics(drive);
      else
        drives_in_use(characteristics);
    } else if (count == 1 && !strcmp(word, "USR:")) {
      users(drive);
    } else if (count == 1 && !strcmp(words[0], "VAL:")) {
      usage();
    } else if (count == 1 && named && !*word) {
      remaining(drive);
    } else if (cpm_fcb_set(&pattern, words[0]) || strpbrk(words[0], "=/<>;,[]") ||
               memchr(pattern.name, ':', 11)) {
      invalid("Invalid File Name", words[0]);
    } else if (count == 1) {
      list_files(&pattern, drive);
    } else {
      uint8_t which = 0;
      while (which < 4 && strcmp(words[1], kAttributes[which])) ++which;
      if (which == 4)
        invalid("Invalid Option", words[1]);
      else
        set_attributes(&pattern, drive, which);
    }
  }
  /* select_drive changes the selected drive, so the one current at start is selected again. */
  bdos(CPM_SELECT, current);
}
