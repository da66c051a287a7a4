; A system tick from PRT0: the interrupt routine counts ticks while the main
; loop halts between them; after five ticks the program stops for good.
	.org 0
start:
	ld	sp, 0xf000
	ld	a, 0x01		; vector table at 0x0100 (I = 01, IL = 00)
	ld	i, a
	xor	a
	out0	(0x33), a	; IL
	ld	(ticks), a
	ld	a, 0xe8		; TMDR0 = RLDR0 = 1000 (20000 clocks a tick)
	out0	(0x0c), a
	out0	(0x0e), a
	ld	a, 0x03
	out0	(0x0d), a
	out0	(0x0f), a
	ld	a, 0x11		; TCR: TIE0, TDE0
	out0	(0x10), a
	ei
idle:
	halt
	ld	a, (ticks)
	cp	5
	jr	c, idle
	di
	halt

prt0:
	push	af
	in0	a, (0x10)	; reading TCR and TMDR0L clears TIF0
	in0	a, (0x0c)
	ld	a, (ticks)
	inc	a
	ld	(ticks), a
	pop	af
	ei
	reti

	.org	0x0104		; PRT0's vector
	.dw	prt0

	.org	0x0200
ticks:	.db	0
