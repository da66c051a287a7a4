; Sends the alphabet on serial channel 0 by polling TDRE, forever; it never
; reads a key.
	.org 0
start:
	ld	a, 0x64		; CNTLA0: receiver and transmitter on, 8N1
	out0	(0x00), a
	xor	a		; CNTLB0: fastest internal bit clock
	out0	(0x02), a
	ld	c, 'A'
wait:
	in0	a, (0x04)	; STAT0
	bit	1, a		; TDRE
	jr	z, wait
	out0	(0x06), c	; TDR0
	inc	c
	ld	a, c
	cp	'Z' + 1
	jr	c, wait
	ld	c, 'A'
	jr	wait
