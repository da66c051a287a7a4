; Prints a greeting on serial channel 0 by polling TDRE, then stops for good.
	.org 0
start:
	ld	sp, 0xff00
	ld	a, 0x64		; CNTLA0: receiver and transmitter on, 8 data bits, 1 stop bit
	out0	(0x00), a
	xor	a		; CNTLB0: fastest internal bit clock
	out0	(0x02), a
	ld	hl, message
next:
	ld	a, (hl)
	or	a
	jr	z, done
wait:
	in0	b, (0x04)	; STAT0
	bit	1, b		; TDRE
	jr	z, wait
	out0	(0x06), a	; TDR0
	inc	hl
	jr	next
done:
	di
	halt
message:
	.db	"Hello from the Z180!", 13, 10, 0
