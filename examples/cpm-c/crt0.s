; Start-up of a C program under Kestrel CP/M (sdcc -mz180): the stack just
; under the BDOS, initialised data copied, the rest of the data zeroed,
; main() called, then a warm start (so a program may overwrite the CCP).

	.module	crt0
	.globl	_main

	.area	_HEADER (ABS)
	.org	0x0100
	ld	sp, (0x0006)
	call	gsinit
	call	_main
	jp	0x0000

	; The order of the areas is their order in memory.
	.area	_HOME
	.area	_CODE
	.area	_INITIALIZER
	.area	_GSINIT
	.area	_GSFINAL
	.area	_DATA
	.area	_INITIALIZED
	.area	_BSEG
	.area	_BSS
	.area	_HEAP

	.area	_GSINIT
gsinit:
	ld	hl, #s__DATA	; zeros where no initial value is given
	ld	bc, #l__DATA
	ld	a, b
	or	a, c
	jr	z, 1$
	ld	(hl), #0
	dec	bc
	ld	a, b
	or	a, c
	jr	z, 1$
	ld	d, h
	ld	e, l
	inc	de
	ldir
1$:	ld	bc, #l__INITIALIZER
	ld	a, b
	or	a, c
	jr	z, 2$
	ld	de, #s__INITIALIZED
	ld	hl, #s__INITIALIZER
	ldir
2$:
	.area	_GSFINAL
	ret
