; Three everyday routines: a 16 x 16 bit multiply built on MLT, a block copy
; with LDIR and a CRC-16 (CCITT, initial value 0xFFFF) over the copy.
	.org 0
start:
	ld	sp, 0xf000
	ld	de, 0x1234
	ld	bc, 0x5678
	call	mul16
	ld	(mul_hi), de
	ld	(mul_lo), hl

	ld	hl, text
	ld	de, 0x8000
	ld	bc, text_end - text
	ldir

	ld	ix, 0x8000
	ld	bc, text_end - text
	call	crc16
	ld	(crc), de
	di
	halt

; DE:HL = DE * BC
mul16:
	ld	h, e
	ld	l, c
	mlt	hl		; E * C
	push	hl
	ld	h, d
	ld	l, c
	mlt	hl		; D * C
	push	hl
	ld	h, e
	ld	l, b
	mlt	hl		; E * B
	ld	a, d
	ld	d, b
	ld	e, a
	mlt	de		; D * B
	pop	bc
	add	hl, bc		; the middle terms
	jr	nc, mid_ok
	inc	d
mid_ok:
	pop	bc		; E * C
	ld	a, b
	add	a, l
	ld	b, a
	ld	a, e
	adc	a, h
	ld	e, a
	jr	nc, high_ok
	inc	d
high_ok:
	ld	h, b
	ld	l, c
	ret

; DE = CRC-16 of BC bytes at IX
crc16:
	ld	de, 0xffff
crc_byte:
	ld	a, (ix+0)
	xor	d
	ld	d, a
	push	bc
	ld	b, 8
crc_bit:
	sla	e
	rl	d
	jr	nc, crc_next
	ld	a, d
	xor	0x10
	ld	d, a
	ld	a, e
	xor	0x21
	ld	e, a
crc_next:
	djnz	crc_bit
	pop	bc
	inc	ix
	dec	bc
	ld	a, b
	or	c
	jr	nz, crc_byte
	ret

text:
	.ascii	"123456789"
text_end:

	.org	0x0200
mul_hi:	.dw	0
mul_lo:	.dw	0
crc:	.dw	0
