; HELLO.COM: the smallest CP/M program, printing through BDOS function 9.

	.equ	BDOS, 0x0005
	.equ	PRINT_STRING, 9

	.org	0		; linked at 0100
	ld	de, text
	ld	c, PRINT_STRING
	call	BDOS
	ret			; back to the CCP, without a warm start

text:
	.ascii	"Hello from Kestrel CP/M!\r\n$"
