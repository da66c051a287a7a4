; A hard disk round trip through the CompactFlash task file at 0x60-0x67,
; polling the status as the board has no interrupt line: 8-bit mode on,
; IDENTIFY (prints the model), read the two sectors either side of the first
; 8 MB slice boundary (LBA 16383 and 16384) in one command, invert them and
; write them back in one command, then read a sector past the end, which must
; fail with IDNF. Prints "HDD OK" on serial channel 0, or "HDD ERROR" with
; the status and error bytes in hex, then stops.
	.org 0

HDD_DATA	= 0x60
HDD_ERROR	= 0x61		; write: features
HDD_COUNT	= 0x62
HDD_LBA0	= 0x63
HDD_LBA1	= 0x64
HDD_LBA2	= 0x65
HDD_HEAD	= 0x66		; 0xE0: LBA, device 0
HDD_STATUS	= 0x67		; write: command

ST_BSY		= 7
ST_DRQ		= 3
ST_ERR		= 0

start:
	ld	sp, 0xff00
	ld	a, 0x64		; CNTLA0: receiver and transmitter on, 8N1
	out0	(0x00), a
	xor	a		; CNTLB0: fastest bit clock
	out0	(0x02), a

	ld	a, 0xE0
	out0	(HDD_HEAD), a
	call	wait_ready
	ld	a, 0x01		; SET FEATURES: 8-bit transfers
	out0	(HDD_ERROR), a
	ld	a, 0xEF
	call	command

	ld	a, 0xEC		; IDENTIFY DEVICE
	call	command
	ld	hl, buffer
	call	read_sector
	ld	hl, buffer + 54	; model, words 27-46, first character high
	ld	b, 20
model:
	inc	hl
	ld	a, (hl)
	call	put
	dec	hl
	ld	a, (hl)
	call	put
	inc	hl
	inc	hl
	djnz	model
	ld	hl, crlf
	call	print

	call	set_lba		; two sectors from 16383
	ld	a, 0x20		; READ SECTORS
	call	command
	ld	hl, buffer
	call	read_sector
	call	wait_drq
	call	read_sector
	call	wait_ready

	ld	hl, buffer	; invert both in RAM
	ld	bc, 1024
invert:
	ld	a, (hl)
	cpl
	ld	(hl), a
	inc	hl
	dec	bc
	ld	a, b
	or	c
	jr	nz, invert

	call	set_lba
	ld	a, 0x30		; WRITE SECTORS
	call	command
	ld	hl, buffer
	call	write_sector
	call	wait_drq
	call	write_sector
	call	wait_ready

	ld	a, 1		; one sector at 0x0FFFFFFF: past any end
	out0	(HDD_COUNT), a
	ld	a, 0xFF
	out0	(HDD_LBA0), a
	out0	(HDD_LBA1), a
	out0	(HDD_LBA2), a
	ld	a, 0xEF
	out0	(HDD_HEAD), a
	ld	a, 0x20
	out0	(HDD_STATUS), a
	call	wait_not_busy
	cp	0x51		; DRDY, DSC, ERR
	jp	nz, fail
	in0	a, (HDD_ERROR)
	cp	0x10		; IDNF
	jp	nz, fail
	ld	hl, ok_text
	call	print
	jr	stop

; LBA 16383 = 0x003FFF, two sectors.
set_lba:
	ld	a, 2
	out0	(HDD_COUNT), a
	ld	a, 0xFF
	out0	(HDD_LBA0), a
	ld	a, 0x3F
	out0	(HDD_LBA1), a
	xor	a
	out0	(HDD_LBA2), a
	ld	a, 0xE0
	out0	(HDD_HEAD), a
	ret

; Gives the command in A and waits until the card is no longer busy; a data
; command then shows DRQ, the others are done. Fails on ERR.
command:
	out0	(HDD_STATUS), a
	call	wait_not_busy
	bit	ST_ERR, a
	jp	nz, fail
	ret

wait_drq:
	call	wait_not_busy
	bit	ST_DRQ, a
	jp	z, fail
	ret

; Done: not busy, no DRQ, no error.
wait_ready:
	call	wait_not_busy
	and	0x89
	jp	nz, fail
	ret

wait_not_busy:
	in0	a, (HDD_STATUS)
	bit	ST_BSY, a
	jr	nz, wait_not_busy
	ld	(status), a
	ret

read_sector:
	ld	b, 0
read_pair:
	in0	a, (HDD_DATA)
	ld	(hl), a
	inc	hl
	in0	a, (HDD_DATA)
	ld	(hl), a
	inc	hl
	djnz	read_pair
	ret

write_sector:
	ld	b, 0
write_pair:
	ld	a, (hl)
	out0	(HDD_DATA), a
	inc	hl
	ld	a, (hl)
	out0	(HDD_DATA), a
	inc	hl
	djnz	write_pair
	ret

fail:
	ld	hl, error_text
	call	print
	ld	a, (status)
	call	print_hex
	ld	a, ' '
	call	put
	in0	a, (HDD_ERROR)
	call	print_hex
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

print_hex:
	push	af
	rrca
	rrca
	rrca
	rrca
	call	print_nibble
	pop	af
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
	.db	"HDD OK", 13, 10, 0
error_text:
	.db	"HDD ERROR ", 0
crlf:
	.db	13, 10, 0
status:
	.db	0

	.org	0x1000
buffer:
