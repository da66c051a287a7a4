; Kestrel CP/M BIOS: the console on serial channel 0, drives A: and B: on
; the two floppy drives, C: to P: on the slices of a CompactFlash card
; (hdd.s), 512-byte sectors deblocked into 128-byte records.
;
; A logical track t is cylinder t / 2, side t % 2, so the tracks follow the
; image file's order and cpmtools sees a plain linear image. The record
; buffer is written back when another sector is needed, on HOME (the BDOS's
; disk reset and login) and at the warm start, so no written record is lost.
;
; READ and WRITE return A = 0, or 1 when the disk failed; WRITE returns 2
; when the disk is write-protected, which the BDOS reports as R/O. WRITE
; asks the controller before it takes a record into the buffer, so a
; protected disk fails the write that the program gave, not a later one.
; (A card cannot be asked: a write it refuses fails as any other error.)
;
; The hard disk drives share one header and one allocation vector, the
; window: the vectors of the others are kept in the RAM above 64 KB, and
; SELDSK, which the BDOS calls before each use of a drive, swaps the
; selected drive's vector into the window.

	.equ	HSTBUF, BUFFERS			; 512: the host sector buffer
	.equ	DIRBUF, BUFFERS + 0x200		; 128: the BDOS's directory record
	.equ	ALV0, BUFFERS + 0x300		; 48 each: allocation vectors
	.equ	ALV1, BUFFERS + 0x330
	.equ	CSV0, BUFFERS + 0x360		; 64 each: directory checksums
	.equ	CSV1, BUFFERS + 0x3a0
	.equ	BIOS_STACK, 0x0000		; FFE0-FFFF

bios:
	jp	boot
wboote:	jp	wboot
	jp	const
	jp	conin
	jp	conout
	jp	list
	jp	punch
	jp	reader
	jp	home
	jp	seldsk
	jp	settrk
	jp	setsec
	jp	setdma
	jp	read
	jp	write
	jp	listst
	jp	sectran
kbchar:	.db	0		; the BDOS's early key (BIOS_BASE + 51)

; ---- Start ----

; The cold start (boot) is in cold.s.

wboot:
	di
	in0	a, (ITC)	; an undefined opcode (TRAP) lands here too, with
	bit	7, a		; the address after it on the program's stack
	jr	z, 1f
	pop	hl
	ld	sp, BIOS_STACK
	call	trap_report
1:	ld	sp, BIOS_STACK
	call	flush		; a record waiting in the buffer goes out first
	xor	a		; the buffer's sector is about to change
	ld	(hst_valid), a
	; Reload CCP and BDOS from the system tracks of drive A, sector after
	; sector, from the one after the boot sector.
1:	xor	a
	ld	(hst_dsk), a
	ld	hl, SYS_BASE
	ld	bc, 1		; B: logical track, C: sector index on it
2:	ld	a, (geometry)	; sectors per track of drive A
	cp	2
	ld	a, 9
	jr	nz, 3f
	ld	a, 18
3:	cp	c
	jr	nz, 4f
	inc	b
	ld	c, 0
4:	ld	a, b
	ld	(hst_trk), a
	xor	a
	ld	(hst_trk + 1), a
	ld	a, c
	ld	(hst_sec), a
	push	bc
	ld	a, FDC_READ
	call	transfer
	pop	bc
	or	a
	jr	nz, 5f
	inc	c
	ld	a, h
	cp	BIOS_BASE >> 8
	jr	c, 2b
	jr	gocpm
5:	ld	hl, bootfail
	call	puts
	call	conin
	jr	1b

gocpm:
	ld	a, 0xc3		; JP
	ld	(0), a
	ld	hl, wboote
	ld	(1), hl
	ld	(5), a
	ld	hl, BDOS_ENTRY
	ld	(6), hl
	ld	bc, TBUFF
	call	setdma
	ld	a, (CDISK)
	ld	c, a
	jp	SYS_BASE

puts:
	ld	a, (hl)
	or	a
	ret	z
	ld	c, a
	call	conout
	inc	hl
	jr	puts

; trap_report: "TRAP at" the undefined opcode, A = ITC, HL = the PC pushed:
; one past the opcode, or two when UFO says it was the third byte of an
; index instruction. TRAP is cleared, so a later warm start is a plain one.
trap_report:
	dec	hl
	bit	6, a
	jr	z, 1f
	dec	hl
1:	and	0x07		; the interrupt enables stay
	out0	(ITC), a
	push	hl
	ld	hl, trapmsg
	call	puts
	pop	hl
	ld	a, h
	call	puthex
	ld	a, l
puthex:
	push	af
	rrca
	rrca
	rrca
	rrca
	call	putnibble
	pop	af
putnibble:
	and	0x0f
	add	a, 0x90
	daa
	adc	a, 0x40
	daa
	ld	c, a
	jp	conout

; ---- Console ----

const:
	ld	a, (ahead_count)
	or	a
	jr	nz, 1f
	in0	a, (STAT0)
	and	0x80		; RDRF
	ret	z
1:	ld	a, 0xff
	ret

conin:
	ld	a, (ahead_count)	; keys typed ahead during the boot first
	or	a
	jr	z, 1f
	dec	a
	ld	(ahead_count), a
	push	hl
	ld	hl, (ahead_next)
	ld	a, (hl)
	inc	hl
	ld	(ahead_next), hl
	pop	hl
	and	0x7f
	ret
1:	in0	a, (STAT0)
	and	0x80
	jr	z, conin
	in0	a, (RDR0)
	and	0x7f
	ret

conout:
	in0	a, (STAT0)
	and	0x02		; TDRE
	jr	z, conout
	ld	a, c
	out0	(TDR0), a
	ret

; No printer, punch or reader: output goes nowhere, the reader is at its end.
list:
punch:
	ret
listst:
	ld	a, 0xff
	ret
reader:
	ld	a, 0x1a
	ret

; ---- Disk: the BDOS's side ----

home:
	call	flush
	ld	bc, 0
settrk:
	ld	(sek_trk), bc
	ret

setsec:
	ld	(sek_sec), bc
	ret

setdma:
	ld	(dma), bc
	ret

sectran:
	ld	h, b		; no skew
	ld	l, c
	ret

; SELDSK: HL = the drive's header, or 0 for no such drive. At the first
; selection (E bit 0 clear) the buffer is written back and forgotten and,
; once after the cold start, the disk measured: a sector 10 on track 0
; means 18 sectors a track (1.44 MB), else 9. (The measurement waits for
; the controller's Record Not Found, which warm starts should not repeat;
; selecting a drive anew would cost a motor spin-up each time, so a disk of
; the other size needs a cold start.)
seldsk:
	ld	hl, 0
	ld	a, c
	cp	2
	jr	nc, hd_seldsk
	ld	(sek_dsk), a
	bit	0, e
	jr	nz, 2f
	push	bc
	call	flush
	xor	a		; read the disk afresh
	ld	(hst_valid), a
	pop	bc
	ld	hl, geometry
	ld	b, 0
	add	hl, bc
	ld	a, (hl)
	or	a
	jr	nz, 2f
	push	bc
	ld	a, c
	ld	(hst_dsk), a
	ld	hl, 0
	ld	(hst_trk), hl
	ld	a, 9		; the sector index of sector 10
	ld	(hst_sec), a
	ld	hl, HSTBUF
	ld	a, FDC_READ
	call	transfer
	pop	bc
	ld	hl, geometry
	ld	b, 0
	add	hl, bc
	or	a
	ld	a, 1
	jr	nz, 1f
	inc	a
1:	ld	(hl), a
2:	ld	a, c		; the header, with the table of the measured disk
	ld	hl, geometry
	ld	b, 0
	add	hl, bc
	ld	a, (hl)
	ld	de, dpb720
	cp	2
	jr	nz, 3f
	ld	de, dpb1440
3:	ld	hl, dph0
	ld	a, c
	or	a
	jr	z, 4f
	ld	hl, dph1
4:	push	hl
	ld	bc, 10
	add	hl, bc
	ld	(hl), e
	inc	hl
	ld	(hl), d
	pop	hl
	ret

; The hard disk's drives: the buffer written back and forgotten at the
; first selection, as for the floppies, and the drive's vector in the window.
hd_seldsk:
	sub	2
	ld	hl, hd_count
	cp	(hl)
	ld	hl, 0
	ret	nc
	ld	b, a
	ld	a, c
	ld	(sek_dsk), a
	bit	0, e
	jr	nz, 1f
	push	bc
	call	flush
	xor	a
	ld	(hst_valid), a
	pop	bc
1:	ld	a, b
	call	hd_window
	ld	hl, dphhd
	ret

; hd_window: the allocation vector of hard disk drive A (0 = C:) in the
; window, the one there before put back to its place above 64 KB. The
; stack may lie in the banked area, so nothing is pushed while it is
; mapped away.
hd_window:
	ld	hl, hd_window_drive
	ld	c, (hl)
	cp	c
	ret	z
	ld	(hl), a
	ld	b, a
	ld	a, HD_BANK
	out0	(BBR), a
	ld	a, c
	inc	a
	ld	a, b
	jr	z, 1f		; the window held no drive's vector
	ld	d, c
	ld	e, 0
	ld	hl, HDALV
	ld	bc, 256
	ldir
1:	ld	h, a
	ld	l, 0
	ld	de, HDALV
	ld	bc, 256
	ldir
	xor	a
	out0	(BBR), a
	ret

; READ: the record at sek_dsk/sek_trk/sek_sec to the DMA address.
; A = 0, or 1 when the disk failed.
read:
	call	locate
	or	a
	ret	nz
	ld	de, (dma)
	ld	bc, 128
	ldir
	xor	a
	ret

; WRITE: C = 0 normal, 1 directory (written through at once), 2 the first
; record of a fresh block.
write:
	ld	a, c
	ld	(wr_type), a
	call	locate
	or	a
	ret	nz
	call	protected
	ret	nz
	ex	de, hl
	ld	hl, (dma)
	ld	bc, 128
	ldir
	ld	a, 1
	ld	(hst_dirty), a
	ld	a, (wr_type)
	dec	a
	jr	z, flush
	xor	a
	ret

; locate: the sector holding the requested record in HSTBUF; HL = the
; record in it. A = 0, or 1 on a disk error.
locate:
	ld	a, (sek_sec)	; host sector = record / 4
	rrca
	rrca
	and	0x3f
	ld	c, a
	ld	a, (hst_valid)
	or	a
	jr	z, 1f
	ld	a, (sek_dsk)
	ld	hl, hst_dsk
	cp	(hl)
	jr	nz, 1f
	ld	hl, (sek_trk)	; the whole track: they go past 255
	ld	de, (hst_trk)
	or	a
	sbc	hl, de
	jr	nz, 1f
	ld	a, c
	ld	hl, hst_sec
	cp	(hl)
	jr	z, 2f
1:	push	bc
	call	flush
	pop	bc
	or	a
	ret	nz
	xor	a		; until the read succeeds, the buffer holds nothing
	ld	(hst_valid), a
	ld	a, (sek_dsk)
	ld	(hst_dsk), a
	ld	hl, (sek_trk)
	ld	(hst_trk), hl
	ld	a, c
	ld	(hst_sec), a
	ld	hl, HSTBUF
	ld	a, FDC_READ
	call	transfer
	or	a
	ret	nz
	ld	a, 1
	ld	(hst_valid), a
2:	ld	a, (sek_sec)	; HL = HSTBUF + (record % 4) * 128
	and	3
	rrca
	ld	h, a
	and	0x80
	ld	l, a
	ld	a, h
	and	1
	add	a, HSTBUF >> 8
	ld	h, a
	xor	a
	ret

; protected: A = 2 (NZ) when the disk of the buffer's drive, which the last
; transfer selected, is write-protected; else A = 0 (Z). A Force Interrupt
; given while the controller is idle leaves the Type I status, whose bit 6
; shows the protection; the head stays where it is.
protected:
	ld	a, (hst_dsk)
	cp	2
	jr	c, 1f
	xor	a
	ret
1:	ld	a, FDC_FORCE
	out0	(FDC_STATUS), a
	in0	a, (FDC_STATUS)
	and	FDC_PROTECTED
	ret	z
	ld	a, 2
	ret

; flush: writes the buffer back if it holds records not yet on the disk.
; A = 0, or the error of transfer (the records are dropped then: a failing
; disk must not hold every later access hostage).
flush:
	ld	a, (hst_dirty)
	or	a
	ret	z
	xor	a
	ld	(hst_dirty), a
	push	hl
	ld	hl, HSTBUF
	ld	a, FDC_WRITE
	call	transfer
	pop	hl
	or	a
	ret	z
	push	af
	xor	a
	ld	(hst_valid), a
	pop	af
	ret

; ---- Disk: the controller ----

; transfer: command A (read or write sector) on hst_dsk, hst_trk, hst_sec
; with the bytes at HL; HL moves past them. A = 0, 2 when a write found the
; disk write-protected, or 1 on any other error.
transfer:
	ld	(command), a
	ld	a, (hst_dsk)
	cp	2
	jp	nc, hd_transfer
	ld	de, (hst_trk)	; cylinder and side
	ld	a, e
	srl	d
	rr	e
	inc	d		; a cylinder past 255 is on no disk
	dec	d
	jp	nz, 9f
	ld	b, e
	and	1
	rlca
	rlca
	rlca
	rlca
	ld	c, a		; C: side bit 4
	ld	a, (hst_dsk)
	or	a
	ld	a, 0x08		; drive 0
	jr	z, 1f
	ld	a, 0x04		; drive 1
1:	or	c
	ld	c, a
	ld	a, (selected)	; another drive: the track register gets that
	xor	c		; drive's head position
	and	0x0c
	jr	z, 3f
	ld	a, (selected)
	and	0x0c
	jr	z, 22f		; nothing selected yet
	ld	de, cylinder
	and	0x08
	jr	nz, 21f
	inc	de
21:	in0	a, (FDC_TRACK)
	ld	(de), a
22:	xor	a		; all select bits low: the next write rises
	out0	(FDC_DRIVE), a
	ld	de, cylinder
	ld	a, (hst_dsk)
	or	a
	jr	z, 23f
	inc	de
23:	ld	a, (de)
	out0	(FDC_TRACK), a
3:	ld	a, c
	ld	(selected), a
	out0	(FDC_DRIVE), a
	in0	a, (FDC_TRACK)
	cp	b
	jr	z, 4f
	ld	a, b		; seek
	out0	(FDC_DATA), a
	ld	a, FDC_SEEK
	out0	(FDC_STATUS), a
5:	in0	a, (FDC_AUX)
	rrca
	jr	nc, 5b
	in0	a, (FDC_STATUS)
	and	0x10
	jr	nz, 9f
4:	ld	a, (hst_sec)
	inc	a
	out0	(FDC_SECTOR), a
	ld	a, (command)
	out0	(FDC_STATUS), a
	cp	FDC_WRITE
	jr	z, 7f
6:	in0	a, (FDC_AUX)	; read: take each byte while DRQ shows
	bit	1, a
	jr	z, 61f
	in0	a, (FDC_DATA)
	ld	(hl), a
	inc	hl
	jr	6b
61:	rrca			; INTRQ: the command has ended
	jr	c, 8f
	in0	a, (FDC_STATUS)
	bit	2, a		; lost data does not end the command
	jr	z, 6b
	jr	91f
7:	in0	a, (FDC_AUX)	; write: give each byte while DRQ shows
	bit	1, a
	jr	z, 71f
	ld	a, (hl)
	out0	(FDC_DATA), a
	inc	hl
	jr	7b
71:	rrca
	jr	c, 8f
	in0	a, (FDC_STATUS)
	bit	2, a
	jr	z, 7b
	jr	91f
8:	in0	a, (FDC_STATUS)
	and	FDC_ERRORS
	ret	z
	and	FDC_PROTECTED	; (after a read the bit is always clear)
	jr	z, 9f
	ld	a, 2
	ret
9:	ld	a, 1
	ret
91:	ld	a, FDC_FORCE
	out0	(FDC_STATUS), a
	jr	9b

; ---- Tables and variables ----

trapmsg:
	.asciz	"\r\nTRAP at "
bootfail:
	.asciz	"\r\nWarm start: cannot read drive A. Press a key to try again.\r\n"

; Disk parameter headers: no translation, scratch, directory buffer,
; parameter block (set by SELDSK), checksums, allocation vector.
dph0:	.dw	0, 0, 0, 0, DIRBUF, dpb720, CSV0, ALV0
dph1:	.dw	0, 0, 0, 0, DIRBUF, dpb720, CSV1, ALV1
; C: to P: (no checksums: the vector's word is not used).
dphhd:	.dw	0, 0, 0, 0, DIRBUF, dpbhd, 0, HDALV

; 2 sides x 80 cylinders x 9 sectors of 512 bytes, 2 KB blocks, 128
; directory entries, 2 system tracks (cpmtools: kestrel-720k).
dpb720:	.dw	36		; records per track
	.db	4, 15, 0	; block shift, mask, extent mask
	.dw	354		; highest block
	.dw	127		; highest directory entry
	.db	0xc0, 0x00	; directory blocks
	.dw	32		; checked directory records
	.dw	2		; system tracks
; The same with 18 sectors, 4 KB blocks, 256 entries (kestrel-1440k).
dpb1440:
	.dw	72
	.db	5, 31, 1
	.dw	354
	.dw	255
	.db	0xc0, 0x00
	.dw	64
	.dw	2

sek_dsk:	.db	0
sek_trk:	.dw	0
sek_sec:	.dw	0
dma:		.dw	TBUFF
wr_type:	.db	0
hst_dsk:	.db	0
hst_trk:	.dw	0
hst_sec:	.db	0
hst_valid:	.db	0
hst_dirty:	.db	0
command:	.db	0
selected:	.db	0	; the drive control bits last written
cylinder:	.db	0, 0	; head positions of drives 0 and 1
geometry:	.db	0, 0	; 0: not measured yet, 1: 9 sectors a track, 2: 18
	.equ	AHEAD_MAX, 16
ahead_count:	.db	0	; keys typed ahead during the boot, not yet taken
ahead_next:	.dw	ahead_keys
ahead_keys:	.ds	AHEAD_MAX
hd_count:	.db	0	; hard disk drives from C: on
hd_window_drive: .db	0xff	; whose vector the window holds (0 = C:)
HDALV:		.ds	256	; the window: 2048 blocks, a bit each
