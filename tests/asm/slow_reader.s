; Takes the bytes received on serial channel 0 slowly, as a program that
; works on each line it reads: a pause after every byte, longer than the byte
; takes to arrive, and a long one after every CR. The bytes are stored from
; 0x8000 on; 0x7FFE holds the address of the next one.
	.org 0
start:
	ld	a, 0x64		; CNTLA0: receiver and transmitter on, 8N1
	out0	(0x00), a
	xor	a		; CNTLB0: the fastest rate
	out0	(0x02), a
	ld	hl, 0x8000
	ld	(0x7FFE), hl
receive:
	in0	a, (0x04)	; STAT0
	bit	7, a		; RDRF
	jr	z, receive
	in0	a, (0x08)	; RDR0
	ld	(hl), a
	inc	hl
	ld	(0x7FFE), hl
	ld	bc, 200
	cp	0x0D
	jr	nz, pause
	ld	bc, 5000
pause:
	dec	bc
	ld	a, b
	or	c
	jr	nz, pause
	jr	receive
