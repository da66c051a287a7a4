; A floppy round trip on drive 0, polling the auxiliary status as the board
; has no interrupt line: restore, seek to track 2, read sector 3 of side 0
; into RAM, invert every byte and write the sector back. Prints "FDC OK" on
; serial channel 0, or "FDC ERROR" with the status byte in hex, then stops.
	.org 0

FDC_STATUS	= 0x70		; read: status, write: command
FDC_TRACK	= 0x71
FDC_SECTOR	= 0x72
FDC_DATA	= 0x73
FDC_AUX		= 0x74		; bit 0 INTRQ, bit 1 DRQ
FDC_CONTROL	= 0x78		; bit 3 selects drive 0, bit 4 side 1

TRACK		= 2
SECTOR		= 3
SECTOR_BYTES	= 512

start:
	ld	sp, 0xff00
	ld	a, 0x64		; CNTLA0: receiver and transmitter on, 8N1
	out0	(0x00), a
	xor	a		; CNTLB0: fastest bit clock
	out0	(0x02), a

	xor	a		; deselect, then select drive 0 on side 0
	out0	(FDC_CONTROL), a
	ld	a, 0x08
	out0	(FDC_CONTROL), a

	ld	a, 0x00		; Restore, motor on, 6 ms steps
	call	type1
	ld	a, TRACK
	out0	(FDC_DATA), a
	ld	a, 0x10		; Seek to the data register's track
	call	type1

	ld	a, SECTOR
	out0	(FDC_SECTOR), a
	ld	a, 0x88		; Read Sector, motor already running
	out0	(FDC_STATUS), a
	ld	hl, buffer
	ld	bc, 0
read_poll:
	in0	a, (FDC_AUX)
	bit	1, a
	jr	nz, read_byte
	bit	0, a
	jr	z, read_poll
	jr	read_done
read_byte:
	in0	a, (FDC_DATA)
	ld	(hl), a
	inc	hl
	inc	bc
	jr	read_poll
read_done:
	call	check_status
	ld	hl, SECTOR_BYTES	; every byte arrived?
	or	a
	sbc	hl, bc
	jr	nz, fail

	ld	hl, buffer		; invert the sector in RAM
	ld	bc, SECTOR_BYTES
invert:
	ld	a, (hl)
	cpl
	ld	(hl), a
	inc	hl
	dec	bc
	ld	a, b
	or	c
	jr	nz, invert

	ld	a, 0xA8		; Write Sector to the same place
	out0	(FDC_STATUS), a
	ld	hl, buffer
write_poll:
	in0	a, (FDC_AUX)
	bit	1, a
	jr	nz, write_byte
	bit	0, a
	jr	z, write_poll
	jr	write_done
write_byte:
	ld	a, (hl)
	out0	(FDC_DATA), a
	inc	hl
	jr	write_poll
write_done:
	call	check_status
	ld	de, buffer + SECTOR_BYTES	; every byte taken?
	or	a
	sbc	hl, de
	jr	nz, fail
	ld	hl, ok_text
	call	print
	jr	stop

; Gives the Type I command in A and waits for INTRQ; fails on Seek Error.
type1:
	out0	(FDC_STATUS), a
type1_wait:
	in0	a, (FDC_AUX)
	bit	0, a
	jr	z, type1_wait
	; falls through
; Fails when the status shows Seek Error/Record Not Found, CRC or Lost Data.
check_status:
	in0	a, (FDC_STATUS)
	ld	(status), a
	and	0x1C
	ret	z
	pop	hl		; drop the return address
fail:
	ld	hl, error_text
	call	print
	ld	a, (status)
	rrca
	rrca
	rrca
	rrca
	call	print_nibble
	ld	a, (status)
	call	print_nibble
	ld	hl, crlf
	call	print
stop:
	di
	halt

print:
	ld	a, (hl)
	or	a
	ret	z
	call	put
	inc	hl
	jr	print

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

ok_text:
	.db	"FDC OK", 13, 10, 0
error_text:
	.db	"FDC ERROR ", 0
crlf:
	.db	13, 10, 0
status:
	.db	0

	.org	0x1000
buffer:
