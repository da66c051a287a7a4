; Close refuses an FCB whose block map holds blocks it may not have, and
; leaves the directory as it was. CL.TMP is made and one record of 'C'
; written (block b); before each close the FCB's second block is set to a
; block past the end of the disk (400), to HELLO.COM's first block and to b
; itself: each close must fail (FF). With it cleared the close succeeds
; (00). Then the first block, now in the directory, is changed to b+1: that
; close fails too. Prints each close's code. Block maps of 16-bit numbers
; (the 720 KB disk).

start:
	ld	de, hello
	ld	c, 15
	call	BDOS
	ld	de, cl
	ld	c, 22
	call	BDOS
	ld	hl, 0x80
	ld	b, 128
1:	ld	(hl), 'C'
	inc	hl
	djnz	1b
	ld	de, cl
	ld	c, 21
	call	BDOS
	ld	hl, 400
	call	try
	ld	hl, (hello + 16)
	call	try
	ld	hl, (cl + 16)
	call	try
	ld	hl, 0
	call	try
	ld	hl, (cl + 16)
	inc	hl
	ld	(cl + 16), hl
	ld	hl, 0
	call	try
	jp	0

; try: the FCB's second block set to HL, the FCB marked as written, closed.
try:
	ld	(cl + 18), hl
	ld	hl, cl + 14
	res	7, (hl)
	ld	de, cl
	ld	c, 16
	call	BDOS
	jp	hex

hello:	.db	0
	.ascii	"HELLO   COM"
	.db	0, 0, 0, 0
	.ds	20
cl:	.db	0
	.ascii	"CL      TMP"
	.db	0, 0, 0, 0
	.ds	20

	.include "cpmtest.inc"
