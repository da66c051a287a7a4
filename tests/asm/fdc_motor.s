; Measures twice with a counting loop how long the drive motor runs on after
; a command: once for a command given as soon as the spin-up has ended, once
; for one given about 100 ms later. Either way the motor goes off 1800 ms
; after the command, so the two counts must agree. Prints them in hex as
; "A=hhhh B=hhhh" and stops. Meant for 1,000,000 clock cycles per second.
	.org 0

FDC_STATUS	= 0x70		; read: status (bit 7 motor on), write: command
FDC_AUX		= 0x74		; bit 0 INTRQ
FDC_CONTROL	= 0x78		; bit 3 selects drive 0

DELAY		= 5000		; rounds of 20 clock cycles: 100 ms

start:
	ld	sp, 0xff00
	ld	a, 0x64		; CNTLA0: receiver and transmitter on, 8N1
	out0	(0x00), a
	xor	a		; CNTLB0: fastest bit clock
	out0	(0x02), a
	xor	a		; deselect, then select drive 0
	out0	(FDC_CONTROL), a
	ld	a, 0x08
	out0	(FDC_CONTROL), a

	call	spin_up
	call	count
	ld	(count_a), hl
	call	spin_up
	ld	bc, DELAY
delay:
	dec	bc
	ld	a, b
	or	c
	jr	nz, delay
	call	count
	ld	(count_b), hl

	ld	a, 'A'
	call	put
	ld	a, '='
	call	put
	ld	hl, (count_a)
	call	print_hex
	ld	a, ' '
	call	put
	ld	a, 'B'
	call	put
	ld	a, '='
	call	put
	ld	hl, (count_b)
	call	print_hex
	ld	a, 13
	call	put
	ld	a, 10
	call	put
	di
	halt

; Restore with the motor off: it switches on; waits for the end of the spin-up.
spin_up:
	ld	a, 0x00
	out0	(FDC_STATUS), a
spin_wait:
	in0	a, (FDC_AUX)
	bit	0, a
	jr	z, spin_wait
	ret

; Step In without motor start or track change, which restarts the running
; motor's time; HL = rounds of the loop until the motor is off.
count:
	ld	a, 0x48
	out0	(FDC_STATUS), a
	ld	hl, 0
count_loop:
	inc	hl
	ex	(sp), hl	; ballast, so that 16 bits hold the count
	ex	(sp), hl
	in0	a, (FDC_STATUS)
	rla			; Motor On into carry
	jr	c, count_loop
	ret

print_hex:
	ld	a, h
	call	print_byte
	ld	a, l
print_byte:
	push	af
	rrca
	rrca
	rrca
	rrca
	call	print_nibble
	pop	af
print_nibble:
	and	0x0F
	add	a, '0'
	cp	'9' + 1
	jr	c, put
	add	a, 'A' - '9' - 1
put:
	push	af
put_wait:
	in0	a, (0x04)	; STAT0: TDRE
	bit	1, a
	jr	z, put_wait
	pop	af
	out0	(0x06), a	; TDR0
	ret

count_a:
	.dw	0
count_b:
	.dw	0
