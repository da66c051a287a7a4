; Echoes every byte received on serial channel 0 back to it, forever.
	.org 0
start:
	ld	a, 0x64		; CNTLA0: receiver and transmitter on, 8N1
	out0	(0x00), a
	xor	a		; CNTLB0
	out0	(0x02), a
receive:
	in0	a, (0x04)	; STAT0
	bit	7, a		; RDRF
	jr	z, receive
	in0	c, (0x08)	; RDR0
transmit:
	in0	a, (0x04)
	bit	1, a		; TDRE
	jr	z, transmit
	out0	(0x06), c	; TDR0
	jr	receive
