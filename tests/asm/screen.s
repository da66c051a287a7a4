; Draws on the terminal with control characters and escape sequences, asks
; it to identify itself, shows the answer, leaves the cursor at row 20,
; column 5 and stops.
	.org 0
start:
	ld	sp, 0xff00
	ld	a, 0x64		; CNTLA0: receiver and transmitter on, 8N1
	out0	(0x00), a
	xor	a		; CNTLB0
	out0	(0x02), a
	ld	hl, drawing
	call	puts
	ld	hl, identify
	call	puts
	call	getc		; the reply: ESC "/" "Z"
	cp	27
	jr	nz, no_reply
	call	getc
	ld	(reply), a
	call	getc
	ld	(reply + 1), a
	ld	hl, answer
	call	puts
	ld	hl, reply
	call	puts
	jr	finish
no_reply:
	ld	hl, wrong
	call	puts
finish:
	ld	hl, park
	call	puts
	di
	halt

; Sends the zero-terminated string at HL.
puts:
	ld	a, (hl)
	or	a
	ret	z
	call	putc
	inc	hl
	jr	puts

putc:
	push	bc
putc_wait:
	in0	b, (0x04)	; STAT0
	bit	1, b		; TDRE
	jr	z, putc_wait
	out0	(0x06), a	; TDR0
	pop	bc
	ret

getc:
	in0	a, (0x04)	; STAT0
	bit	7, a		; RDRF
	jr	z, getc
	in0	a, (0x08)	; RDR0
	ret

drawing:
	.db	12, "Title line", 13, 10		; FF, then a line
	.db	27, "Y", 0x25, 0x2a, "Hello"		; row 5, column 10
	.db	27, "[10;20HCSI"			; row 10, column 20
	.db	27, "[3;1Hjunk", 27, "[2K"		; written, then the row erased
	.db	"abc", 8, 8, "X"			; backspaces clear
	.db	27, "[1;31mred", 27, "[0m"		; two parameters: ignored
	.db	9, "tab", 0				; tab to column 8
identify:
	.db	27, "Z", 0
answer:
	.db	27, "[7;1HID ", 0
wrong:
	.db	27, "[7;1Hno reply", 0
park:
	.db	27, "[20;5H", 0
reply:
	.db	0, 0, 0
