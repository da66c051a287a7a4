; Code for the debugger's tests. A test starts at one of the entries and
; finds every other address it needs in the table at 0x0f00 (see
; debugger_test.cpp), so the code may move freely.
	.org 0
	jp	trapped		; a TRAP lands here

	.org 0x0008
rst8:	inc	e		; RST 08: a one-instruction routine
	ret

	.org 0x0040
; Calls, RST, DJNZ, LDIR, a variable read and written and a port written,
; round and round with interrupts off.
main:
	ld	sp, 0xf000
	ld	hl, 0
	ld	de, 0
main_loop:
call_site:
	call	sub
rst_site:
	rst	0x08
	ld	b, 4
djnz_body:
	inc	d
djnz_site:
	djnz	djnz_body
	ld	hl, source
	ld	de, dest
	ld	bc, 8
ldir_site:
	ldir
	ld	a, (counter)
	inc	a
write_site:
	ld	(counter), a
	ld	bc, 0x1280
out_site:
	out	(c), a
	jr	main_loop

sub:
	push	hl
read_site:
	ld	hl, (counter)	; reads the variable
	inc	hl
	pop	hl
	call	inner
	ret
inner:
	nop
	ret

; PRT0 interrupts every 2000 clocks while the loop works and halts.
irq_main:
	ld	sp, 0xf000
	ld	a, 0x0e		; vector table at 0x0e00
	ld	i, a
	xor	a
	out0	(0x33), a	; IL
	ld	a, 100		; TMDR0 = RLDR0 = 100: 2000 clocks a tick
	out0	(0x0c), a
	out0	(0x0e), a
	xor	a
	out0	(0x0d), a
	out0	(0x0f), a
	ld	a, 0x11		; TCR: TIE0, TDE0
	out0	(0x10), a
	ei
irq_loop:
	call	sub
halt_site:
	halt
	ld	a, (ticks)
	jr	irq_loop

tick:	push	af		; PRT0's handler
	in0	a, (0x10)	; reading TCR and TMDR0L clears TIF0
	in0	a, (0x0c)
	ld	a, (ticks)
	inc	a
	ld	(ticks), a
	pop	af
	ei
	reti

; Runs into an undefined opcode after some work.
trap_main:
	ld	sp, 0xf000
	ld	b, 3
trap_loop:
	call	sub
	djnz	trap_loop
trap_site:
	.db	0xed, 0xff
trapped:
	jr	trapped

; The same logical routine at 0x8000 from two banks (physical 0x08000 and
; 0x18000; the test copies it), called alternately.
bank_main:
	ld	sp, 0xf000
	ld	a, 0xf8		; CBAR: bank area 0x8000-0xefff
	out0	(0x3a), a
bank_loop:
	xor	a
	out0	(0x39), a	; BBR = 0x00
	call	0x8000
	ld	a, 0x10
	out0	(0x39), a	; BBR = 0x10
	call	0x8000
	jr	bank_loop

; A DMA transfer programmed by the test runs beside this.
spin:	inc	hl
	jr	spin

	.org 0x0c00
source:	.db	1, 2, 3, 4, 5, 6, 7, 8
dest:	.space	8
counter: .dw	0
ticks:	.db	0

	.org 0x0e04
	.dw	tick		; PRT0's vector

	.org 0x0f00
	.dw	main, irq_main, trap_main, bank_main, spin
	.dw	call_site, rst_site, djnz_site, ldir_site, write_site, out_site
	.dw	sub, read_site, inner, halt_site, tick, trap_site, counter, ticks, dest
