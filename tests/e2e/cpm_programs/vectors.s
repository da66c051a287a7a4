; The BDOS's four error vectors replaced, as CP/M 2.2 programs do: the BDOS
; is the BIOS (its warm start, at 0001, less 3) less 0E00h, its entry at
; BDOS+6 a jump, and the vectors the words at BDOS+9 to BDOS+10h. This
; program's handlers print their name through the BDOS and return. Each
; error is made once and the call's code printed after the name: select
; (drive P:), read-only disk, read-only file, and a record read through a
; block past the end of the disk (1002h: a record number kept in 16 bits
; would wrap onto block 2, another file's). Written there, the record goes
; into a fresh block without an error.

start:
	ld	hl, (1)
	ld	de, -0x0e03
	add	hl, de
	push	hl
	pop	ix
	ld	a, (ix+6)
	cp	0xc3		; JP
	ld	de, no_jump
	jp	nz, 9f
	ld	de, 9
	add	hl, de
	ex	de, hl
	ld	hl, handlers
	ld	bc, 8
	ldir
	ld	c, 14		; select P:
	ld	e, 15
	call	BDOS
	call	hex
	ld	c, 28		; A: read-only, a file made there
	call	BDOS
	ld	de, rofile
	ld	c, 22
	call	BDOS
	call	hex
	ld	de, 1		; A: read/write again
	ld	c, 37
	call	BDOS
	ld	de, rofile	; a read-only file deleted
	ld	c, 22
	call	BDOS
	ld	de, rofile
	ld	c, 16
	call	BDOS
	ld	hl, rofile + 9
	set	7, (hl)
	ld	de, rofile
	ld	c, 30
	call	BDOS
	ld	de, rofile
	ld	c, 19
	call	BDOS
	call	hex
	ld	hl, 0x80
	ld	b, 128
1:	ld	(hl), 'W'
	inc	hl
	djnz	1b
	ld	de, pastend	; read, then written past the end
	ld	c, 20
	call	BDOS
	call	hex
	xor	a
	ld	(pastend + 32), a
	ld	de, pastend
	ld	c, 21
	call	BDOS
	call	hex
	ld	de, done
9:	call	puts
	jp	0

handlers:
	.dw	bad_sector, select, read_only, file_read_only
bad_sector:
	ld	de, m_bad
	jp	puts
select:
	ld	de, m_select
	jp	puts
read_only:
	ld	de, m_ro
	jp	puts
file_read_only:
	ld	de, m_file_ro
	jp	puts

m_bad:		.ascii	"BAD $"
m_select:	.ascii	"SEL $"
m_ro:		.ascii	"RO $"
m_file_ro:	.ascii	"FRO $"
no_jump:	.ascii	"NO JUMP AT BDOS+6$"
done:		.ascii	"DONE$"

rofile:	.db	0
	.ascii	"RO      TMP"
	.db	0, 0, 0, 0
	.ds	20
pastend: .db	0
	.ascii	"PASTEND TMP"
	.db	0, 0, 0, 1	; one record
	.dw	0x1002
	.ds	18

	.include "cpmtest.inc"
