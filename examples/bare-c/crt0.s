; Start-up of a C program on the bare Kestrel machine (sdcc -mz180), at
; address 0 of the boot ROM or of RAM: interrupts off, the stack at the top
; of the 64 KB, initialised data copied (from ROM to RAM too), the rest of
; the data zeroed, main() called. When main returns the processor halts
; with interrupts off (where kestrel-run --until-halt stops).

	.module	crt0
	.globl	_main

	.area	_HEADER (ABS)
	.org	0
	di
	ld	sp, #0x0000	; the first push goes to FFFF
	call	gsinit
	call	_main
1$:	di
	halt
	jr	1$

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
	ld	hl, #s__DATA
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
