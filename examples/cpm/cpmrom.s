; Kestrel CP/M boot ROM: starts CP/M from drive 0 at reset, without the
; monitor. It sets up serial channel 0, restores drive 0 to cylinder 0,
; reads the boot sector to 8000 and calls it, as the monitor's B command
; does; if that fails it says why and waits for a key to try again.

	.include "cpm.inc"

	.equ	BOOT_ADDRESS, 0x8000

	.org	0
reset:
	di
	ld	sp, 0x0000	; the first push goes to FFFF
	xor	a
	out0	(0x3f), a	; ICR: the on-chip registers at 00
	out0	(DCNTL), a
	out0	(TCR), a
	out0	(STAT0), a
	out0	(BBR), a
	out0	(CBR), a
	ld	a, 0xf0
	out0	(CBAR), a
	ld	a, ASCI_MODE
	out0	(CNTLA0), a
	ld	a, ASCI_RATE
	out0	(CNTLB0), a
	ld	hl, hello
	call	puts
retry:
	ld	a, 0x01		; controller reset, no drive
	out0	(FDC_DRIVE), a
	ld	a, 0x08		; drive 0, side 0
	out0	(FDC_DRIVE), a
	xor	a		; Restore, 6 ms steps
	out0	(FDC_STATUS), a
1:	in0	a, (FDC_AUX)
	rrca
	jr	nc, 1b
	ld	a, 1
	out0	(FDC_SECTOR), a
	ld	a, FDC_READ
	out0	(FDC_STATUS), a
	ld	hl, BOOT_ADDRESS
2:	in0	a, (FDC_AUX)
	bit	1, a
	jr	z, 3f
	in0	a, (FDC_DATA)
	ld	(hl), a
	inc	hl
	jr	2b
3:	rrca
	jr	c, 4f
	in0	a, (FDC_STATUS)
	bit	2, a
	jr	z, 2b
	ld	a, FDC_FORCE
	out0	(FDC_STATUS), a
	jr	5f
4:	in0	a, (FDC_STATUS)
	and	FDC_ERRORS
	jr	nz, 5f
	ld	a, (BOOT_ADDRESS)	; a blank sector boots nothing
	ld	hl, BOOT_ADDRESS + 1
	ld	b, 255
6:	cp	(hl)
	jr	nz, 7f
	inc	hl
	djnz	6b
	jr	5f
7:	ld	bc, no_keys	; nothing typed ahead: the keys wait in the channel
	call	BOOT_ADDRESS	; comes back only when loading failed
5:	ld	hl, failed
	call	puts
8:	in0	a, (STAT0)
	and	0x80		; RDRF
	jr	z, 8b
	in0	a, (RDR0)
	jr	retry

puts:
	ld	a, (hl)
	or	a
	ret	z
9:	in0	a, (STAT0)
	and	0x02
	jr	z, 9b
	ld	a, (hl)
	out0	(TDR0), a
	inc	hl
	jr	puts

no_keys:
	.db	0
hello:
	.asciz	"\r\nKestrel CP/M boot ROM: starting from drive 0 ...\r\n"
failed:
	.asciz	"No CP/M system disk in drive 0. Insert one and press a key.\r\n"
