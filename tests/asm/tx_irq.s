; Sends a message from the transmit interrupt of serial channel 0 at a bit
; time every clock, halting between characters with interrupts on. The
; interrupt after the last character stops for good (interrupts are off
; inside the routine), while the last two characters are still on the line.
	.org 0
start:
	ld	sp, 0xf000
	ld	a, 0x01		; vector table at 0x0100 (I = 01, IL = 00)
	ld	i, a
	xor	a
	out0	(0x33), a	; IL
	ld	a, 0x07		; CNTLB0: a bit time every clock
	out0	(0x02), a
	ld	a, 0x64		; CNTLA0: receiver and transmitter on, 8N1
	out0	(0x00), a
	ld	hl, message
	ld	a, 0x01		; STAT0: TIE
	out0	(0x04), a
	ei
idle:
	halt
	jr	idle

asci0:
	push	af
	ld	a, (hl)
	or	a
	jr	z, last
	out0	(0x06), a	; TDR0
	inc	hl
	pop	af
	ei
	reti
last:
	halt

	.org	0x010e		; ASCI0's vector
	.dw	asci0

	.org	0x0200
message:
	.db	"Sent by interrupts, a bit time every clock.", 13, 10, 0
