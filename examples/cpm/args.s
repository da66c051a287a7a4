; ARGS.COM: shows what the CCP gave the program: the command tail at 0080
; and the two file control blocks at 005C and 006C, as
;   tail=[ B:ONE.TXT *.C]
;   fcb1=[02 ONE     TXT]
;   fcb2=[00 ????????C  ]

	.equ	BDOS, 0x0005
	.equ	CONOUT, 2
	.equ	PRINT, 9

	.org	0		; linked at 0100
	ld	de, tail_text
	call	print
	ld	hl, 0x0080	; the tail: its length, then the characters
	ld	b, (hl)
	inc	b
	jr	2f
1:	inc	hl
	ld	a, (hl)
	call	putc
2:	djnz	1b
	ld	de, fcb1_text
	call	print
	ld	hl, 0x005c
	call	fcb
	ld	de, fcb2_text
	call	print
	ld	hl, 0x006c
	call	fcb
	ld	de, end_text
	jr	print		; and back to the CCP

; fcb: the drive code in hex, a blank, the 11 name characters.
fcb:
	ld	a, (hl)
	rrca
	rrca
	rrca
	rrca
	call	nibble
	ld	a, (hl)
	call	nibble
	ld	a, ' '
	call	putc
	ld	b, 11
1:	inc	hl
	ld	a, (hl)
	call	putc
	djnz	1b
	ret

nibble:
	and	0x0f
	add	a, '0'
	cp	'9' + 1
	jr	c, putc
	add	a, 'A' - '9' - 1
putc:
	push	hl
	push	bc
	ld	e, a
	ld	c, CONOUT
	call	BDOS
	pop	bc
	pop	hl
	ret

print:
	ld	c, PRINT
	jp	BDOS

tail_text:	.ascii	"tail=[$"
fcb1_text:	.ascii	"]\r\nfcb1=[$"
fcb2_text:	.ascii	"]\r\nfcb2=[$"
end_text:	.ascii	"]\r\n$"
