; A program for kestrel-run's debugging options: named routines (global, so
; the linker's map file has them), stores into a buffer, a write to an
; external I/O port and an undefined instruction.
	.globl	start, store, buffer, finish

	.text
start:
	ld	sp, 0xff00
	ld	hl, buffer
	ld	b, 8
loop:
	call	store
	djnz	loop
	ld	bc, 0x0180	; an external port: nothing answers
	out	(c), a
	ld	a, (flag)
	or	a
	jr	nz, finish
	ld	a, 1
	ld	(flag), a
	.db	0xed, 0x77	; undefined on the Z180: it traps to 0000
finish:
	di
	halt

; Stores B at (HL) and moves on.
store:
	ld	a, b
	ld	(hl), a
	inc	hl
	ret

flag:
	.db	0
buffer:
	.ds	16
