; Boot sector of the Kestrel demo disk, and the text that follows it.
;
; The monitor's B command loads track 0, side 0, sector 1 to 8000 and calls
; it: drive 0 is selected, the head is on track 0, serial channel 0 is set
; up, interrupts are off, and a RET goes back to the monitor. This code
; reads sectors 2 and up of the same track to 8200 and on, one Read Sector
; command each, and prints them as text until the text's terminating 0.
;
; The whole file is laid out as the start of the disk image: linked at 8000,
; offset n of the image is address 8000 + n. Sector 1 is 8000-81FF, sector 2
; 8200-83FF, and so on.

	.equ	STAT0, 0x04
	.equ	TDR0, 0x06
	.equ	FDC_STATUS, 0x70	; read: status, write: command
	.equ	FDC_SECTOR, 0x72
	.equ	FDC_DATA, 0x73
	.equ	FDC_AUX, 0x74		; bit 0 INTRQ, bit 1 DRQ
	.equ	READ_SECTOR, 0x80
	.equ	SECTORS, 9		; per track on this disk

	.org	0
boot:
	ld	hl, hello
	call	puts
	ld	hl, stage2
	ld	c, 2		; the first sector of the text
next:
	ld	d, h		; DE: where this sector goes
	ld	e, l
	call	read_sector
	jr	c, failed
	inc	c
	ex	de, hl		; print from the start of the sector to its end
show:
	ld	a, (hl)
	or	a
	jr	z, done		; the end of the text
	call	putc
	inc	hl
	push	hl
	or	a
	sbc	hl, de
	pop	hl
	jr	nz, show
	ld	a, c
	cp	SECTORS + 1
	jr	c, next		; the text goes on in the next sector
done:
	ld	hl, summary
	call	puts
	ld	a, c		; the last sector read: C - 1
	dec	a
	add	a, '0'
	call	putc
	ld	hl, summary2
	jr	puts		; and back to the monitor

failed:
	push	af
	ld	hl, error
	call	puts
	pop	af
	call	hex8
	ld	hl, summary2
	jr	puts

; read_sector: sector C of the current track to HL; HL moves past the bytes.
; Carry and A = the status bits when Record Not Found, CRC Error or Lost
; Data ended it.
read_sector:
	ld	a, c
	out0	(FDC_SECTOR), a
	ld	a, READ_SECTOR
	out0	(FDC_STATUS), a
1:	in0	a, (FDC_AUX)
	bit	1, a		; DRQ: a byte waits in the data register
	jr	z, 2f
	in0	a, (FDC_DATA)
	ld	(hl), a
	inc	hl
	jr	1b
2:	rrca			; INTRQ: the command has ended
	jr	c, 3f
	in0	a, (FDC_STATUS)
	bit	2, a		; Lost Data ends nothing by itself
	jr	z, 1b
3:	in0	a, (FDC_STATUS)
	and	0x1c
	ret	z
	scf
	ret

puts:
	ld	a, (hl)
	or	a
	ret	z
	call	putc
	inc	hl
	jr	puts

putc:
	push	af
1:	in0	a, (STAT0)
	and	0x02		; TDRE
	jr	z, 1b
	pop	af
	out0	(TDR0), a
	ret

hex8:
	push	af
	rrca
	rrca
	rrca
	rrca
	call	1f
	pop	af
1:	and	0x0f
	add	a, '0'
	cp	'9' + 1
	jr	c, putc
	add	a, 'A' - '9' - 1
	jr	putc

hello:
	.ascii	"\r\nKestrel demo disk: the boot sector is running at 8000.\r\n"
	.asciz	"Reading the rest of track 0 ...\r\n\r\n"
summary:
	.asciz	"\r\n[Boot sector: read sectors 2 to "
summary2:
	.asciz	"; back to the monitor.]\r\n"
error:
	.asciz	"\r\n[Boot sector: disk error, status "

	.org	0x200		; sector 2: the boot sector must not grow past 512 bytes
stage2:
	.ascii	"This text comes from sectors 2 and up of track 0. The boot sector read\r\n"
	.ascii	"it one Read Sector command at a time: it wrote the sector number to the\r\n"
	.ascii	"sector register (port 72), the command 80 to port 70, and then took\r\n"
	.ascii	"every byte from the data register (port 73) while the auxiliary status\r\n"
	.ascii	"(port 74) showed DRQ, until it showed INTRQ and the status register\r\n"
	.ascii	"(port 70) could tell how the command had ended.\r\n"
	.ascii	"\r\n"
	.ascii	"The disk is a raw image file of 737280 bytes: 2 sides, 80 tracks,\r\n"
	.ascii	"9 sectors of 512 bytes. Track t, side h, sector s lies at the byte\r\n"
	.ascii	"((s - 1) + h * 9) * 512 + t * 9216 of the file.\r\n"
	.ascii	"\r\n"
	.ascii	"To make a disk of your own, assemble a program linked at 8000, put it\r\n"
	.ascii	"at the start of an image file of that size, and choose the file for\r\n"
	.ascii	"drive 0. The monitor's B command loads sector 1 to 8000 and calls it;\r\n"
	.ascii	"a RET comes back to the monitor.\r\n"
	.ascii	"\r\n"
	.asciz	"End of the second stage.\r\n"
