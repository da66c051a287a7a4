; Walks away from two transfers on drive 0, as a program that lost its way
; would: reads 10 bytes of track 0 sector 1, waits some 20000 clocks without
; a look at the controller, and prints "R " with the auxiliary status and
; the status in hex; then the same with 10 bytes of E5 given to a Write
; Sector ("W ..."). Then it spins for ever without a word.
	.org 0

FDC_STATUS	= 0x70		; read: status, write: command
FDC_SECTOR	= 0x72
FDC_DATA	= 0x73
FDC_AUX		= 0x74		; bit 0 INTRQ, bit 1 DRQ
FDC_CONTROL	= 0x78		; bit 3 selects drive 0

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
	ld	a, 0x00		; Restore, motor on
	out0	(FDC_STATUS), a
	call	wait_intrq
	ld	a, 1
	out0	(FDC_SECTOR), a

	ld	a, 0x88		; Read Sector
	out0	(FDC_STATUS), a
	ld	b, 10
read_poll:
	in0	a, (FDC_AUX)
	bit	1, a
	jr	z, read_poll
	in0	a, (FDC_DATA)
	djnz	read_poll
	ld	a, 'R'
	call	report

	ld	a, 0xA8		; Write Sector
	out0	(FDC_STATUS), a
	ld	b, 10
write_poll:
	in0	a, (FDC_AUX)
	bit	1, a
	jr	z, write_poll
	ld	a, 0xE5
	out0	(FDC_DATA), a
	djnz	write_poll
	ld	a, 'W'
	call	report
spin:
	jr	spin

wait_intrq:
	in0	a, (FDC_AUX)
	bit	0, a
	jr	z, wait_intrq
	ret

; Waits some 2000 rounds without a look at the controller, then prints the
; letter in A, the auxiliary status and the status.
report:
	ld	c, a
	ld	hl, 2000
1:	dec	hl
	ld	a, h
	or	l
	jr	nz, 1b
	ld	a, c
	call	put
	ld	a, ' '
	call	put
	in0	a, (FDC_AUX)
	call	print_hex
	ld	a, ' '
	call	put
	in0	a, (FDC_STATUS)
	call	print_hex
	ld	a, 13
	call	put
	ld	a, 10
	jr	put

print_hex:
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
