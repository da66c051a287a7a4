; Keeps the floppy controller busy without a word on the serial line: reads
; track 0 sector 1 of drive 0 and writes it back, ROUNDS times over, then
; prints "BUSY DONE" and stops. Silence on the line is not idleness.
	.org 0

FDC_STATUS	= 0x70		; read: status, write: command
FDC_SECTOR	= 0x72
FDC_DATA	= 0x73
FDC_AUX		= 0x74		; bit 0 INTRQ, bit 1 DRQ
FDC_CONTROL	= 0x78		; bit 3 selects drive 0

ROUNDS		= 200

start:
	ld	sp, 0xff00
	ld	a, 0x64		; CNTLA0: receiver and transmitter on, 8N1
	out0	(0x00), a
	xor	a		; CNTLB0: fastest bit clock
	out0	(0x02), a

	xor	a		; deselect, then select drive 0
	out0	(FDC_CONTROL), a
	ld	a, 0x08
	out0	(FDC_CONTROL), a
	ld	a, 0x00		; Restore, motor on
	out0	(FDC_STATUS), a
restore_wait:
	in0	a, (FDC_AUX)
	bit	0, a
	jr	z, restore_wait

	ld	de, ROUNDS
round:
	ld	a, 1
	out0	(FDC_SECTOR), a
	ld	a, 0x88		; Read Sector, motor already running
	out0	(FDC_STATUS), a
	ld	hl, buffer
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
	jr	read_poll
read_done:
	ld	a, 0xA8		; Write Sector, the same bytes back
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
	dec	de
	ld	a, d
	or	e
	jr	nz, round

	ld	hl, done_text
print:
	ld	a, (hl)
	or	a
	jr	z, stop
put_wait:
	in0	b, (0x04)	; STAT0: TDRE
	bit	1, b
	jr	z, put_wait
	out0	(0x06), a	; TDR0
	inc	hl
	jr	print
stop:
	di
	halt

done_text:
	.db	"BUSY DONE", 13, 10, 0

	.org	0x1000
buffer:
