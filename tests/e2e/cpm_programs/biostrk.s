; The BIOS keeps the whole track number. Track 258 (where a number kept in
; 8 bits is track 2, the directory's) lies on no disk: a directory write of
; 'X's there and a read fail (01); a read of track 2 then still finds the
; directory (00, first byte not 'X'). Prints the three codes and that byte.

	.equ	SELDSK, 27
	.equ	SETTRK, 30
	.equ	SETSEC, 33
	.equ	SETDMA, 36
	.equ	READ, 39
	.equ	WRITE, 42

start:
	ld	hl, buffer
	ld	b, 128
1:	ld	(hl), 'X'
	inc	hl
	djnz	1b
	ld	c, 0
	ld	e, 1		; drive A, logged in already
	ld	a, SELDSK
	call	bios
	ld	bc, buffer
	ld	a, SETDMA
	call	bios
	ld	bc, 0
	ld	a, SETSEC
	call	bios
	ld	bc, 258
	ld	a, SETTRK
	call	bios
	ld	c, 1
	ld	a, WRITE
	call	bios
	call	hex
	ld	a, READ
	call	bios
	call	hex
	ld	bc, 2
	ld	a, SETTRK
	call	bios
	ld	a, READ
	call	bios
	call	hex
	ld	a, (buffer)
	call	hex
	jp	0

; bios: the BIOS entry at offset A called with BC and E.
bios:
	ld	hl, (1)
	dec	hl
	dec	hl
	dec	hl
	push	de
	ld	e, a
	ld	d, 0
	add	hl, de
	pop	de
	jp	(hl)

buffer:	.ds	128

	.include "cpmtest.inc"
