; Make and Open with whatever a program left in the FCB's module byte (S2,
; FCB byte 14). Two files are made with 11h and 03h there, a record written
; and closed in each; then the first is opened with 86h, A8h and 3Fh there
; and its first record read back. Prints each call's code (00 for any
; directory code) and the first byte read.

start:
	ld	ix, made1
	ld	a, 0x11
	call	make_one
	ld	ix, made2
	ld	a, 0x03
	call	make_one
	ld	hl, left
	ld	b, 3
1:	push	bc
	push	hl
	ld	ix, made1
	ld	a, (hl)
	ld	(ix+14), a
	xor	a
	ld	(ix+12), a
	ld	(ix+32), a
	ld	(0x80), a
	ld	c, 15
	call	dir_fcb
	ld	c, 20
	call	call_fcb
	ld	a, (0x80)
	call	putc
	ld	a, ' '
	call	putc
	pop	hl
	pop	bc
	inc	hl
	djnz	1b
	jp	0

; make_one: the file of the FCB at IX made with A in its S2, one record
; of 'K' written and the file closed.
make_one:
	ld	(ix+14), a
	ld	c, 22
	call	dir_fcb
	ld	hl, 0x80
	ld	b, 128
1:	ld	(hl), 'K'
	inc	hl
	djnz	1b
	ld	c, 21
	call	call_fcb
	ld	c, 16
	jr	call_fcb

; call_fcb: BDOS function C on the FCB at IX; its code printed. dir_fcb:
; the same for a call that answers with a directory code (as 00).
call_fcb:
	push	ix
	pop	de
	call	BDOS
	jp	hex
dir_fcb:
	push	ix
	pop	de
	call	BDOS
	cp	4
	jr	nc, 1f
	xor	a
1:	jp	hex

left:	.db	0x86, 0xa8, 0x3f
made1:	.db	0
	.ascii	"MADE1   TMP"
	.db	0, 0, 0, 0
	.ds	20
made2:	.db	0
	.ascii	"MADE2   TMP"
	.db	0, 0, 0, 0
	.ds	20

	.include "cpmtest.inc"
