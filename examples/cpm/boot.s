; Kestrel CP/M boot sector: track 0, side 0, sector 1 of a system disk.
;
; Loaded to 8000 and called (by the monitor's B command or the CP/M boot
; ROM) with drive 0 selected and its head on cylinder 0. It loads CCP,
; BDOS and BIOS from the rest of the system tracks (cylinder 0, sectors 2-9
; of side 0, then side 1) to SYS_BASE and starts the BIOS, passing on BC
; (the keys typed ahead, a count and the keys). On a disk error it says so
; and returns to its caller.

	.include "cpm.inc"

	.equ	SECTORS, 9		; per track side of the boot disk

	.org	0
boot:
	di
	push	bc
	ld	hl, loading
	call	puts
	ld	hl, SYS_BASE
	ld	bc, 0x0002	; B: side, C: sector
	ld	d, SYS_SECTORS
1:	ld	a, b
	or	a
	ld	a, 0x08		; drive 0, side 0
	jr	z, 2f
	ld	a, 0x18		; drive 0, side 1
2:	out0	(FDC_DRIVE), a
	ld	a, c
	out0	(FDC_SECTOR), a
	ld	a, FDC_READ
	out0	(FDC_STATUS), a
3:	in0	a, (FDC_AUX)
	bit	1, a		; DRQ: a byte waits
	jr	z, 4f
	in0	a, (FDC_DATA)
	ld	(hl), a
	inc	hl
	jr	3b
4:	rrca			; INTRQ: the sector is done
	jr	c, 5f
	in0	a, (FDC_STATUS)
	bit	2, a
	jr	z, 3b
	ld	a, FDC_FORCE	; lost data
	out0	(FDC_STATUS), a
	jr	failed
5:	in0	a, (FDC_STATUS)
	and	FDC_ERRORS
	jr	nz, failed
	inc	c
	ld	a, c
	cp	SECTORS + 1
	jr	nz, 6f
	ld	c, 1
	inc	b
6:	dec	d
	jr	nz, 1b
	pop	bc
	jp	BIOS_BASE

failed:
	pop	bc
	ld	hl, error
puts:
	ld	a, (hl)
	or	a
	ret	z
	push	af
7:	in0	a, (STAT0)
	and	0x02		; TDRE
	jr	z, 7b
	pop	af
	out0	(TDR0), a
	inc	hl
	jr	puts

loading:
	.asciz	"Loading CP/M ...\r\n"
error:
	.asciz	"CP/M boot: the system tracks cannot be read.\r\n"

	.org	0x200		; one sector
