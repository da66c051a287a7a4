; Kestrel CP/M BIOS, the hard disk: a CompactFlash card, polled through its
; task file in 8-bit mode, one drive per 8 MB slice from C: on.
;
; A slice is 256 tracks of 256 records (64 sectors of 512 bytes) and no
; system tracks: the record on its track is the BDOS's sector byte, a
; track's sectors fit in six bits, and the card's sector number is
; slice << 14 | track << 6 | sector, put together without a division.
;
; This code and the table do not change, so it sits in the room between
; the BDOS and the BIOS, which the warm start reloads with the same bytes.

; hd_transfer: transfer for drives C: on: (command) read or write, the
; sector at hst_dsk, hst_trk, hst_sec, the bytes at HL; HL moves past them.
; A = 0, or 1 when the card failed (its error register says why: a sector
; past the end, a write the card refused) or stayed busy.
hd_transfer:
	ld	a, (hst_trk + 1)
	or	a
	jr	nz, 9f		; a slice has 256 tracks
	call	cf_wait
	jr	nz, 9f
	ld	a, (hst_dsk)
	sub	2		; the slice
	ld	c, a
	rrca
	rrca
	and	0xc0
	ld	b, a		; slice bits 0-1: sector number bits 14-15
	ld	a, (hst_trk)
	ld	e, a
	srl	a
	srl	a
	or	b
	out0	(CF_LBA1), a
	ld	a, e
	rrca
	rrca
	and	0xc0
	ld	b, a
	ld	a, (hst_sec)
	or	b
	out0	(CF_LBA0), a
	ld	a, c
	srl	a
	srl	a
	out0	(CF_LBA2), a
	ld	a, 0xe0		; LBA, drive 0, bits 24-27 zero
	out0	(CF_LBA3), a
	ld	a, 1
	out0	(CF_COUNT), a
	ld	a, (command)
	cp	FDC_WRITE
	ld	a, CF_READ
	jr	nz, 1f
	ld	a, CF_WRITE
1:	out0	(CF_STATUS), a
	call	cf_wait
	jr	nz, 9f
	and	CF_DRQ		; the card wants or offers the bytes
	jr	z, 9f
	ld	b, 0		; 256 x 2 bytes
	ld	a, (command)
	cp	FDC_WRITE
	jr	z, 3f
2:	in0	a, (CF_DATA)
	ld	(hl), a
	inc	hl
	in0	a, (CF_DATA)
	ld	(hl), a
	inc	hl
	djnz	2b
	jr	4f
3:	ld	a, (hl)
	out0	(CF_DATA), a
	inc	hl
	ld	a, (hl)
	out0	(CF_DATA), a
	inc	hl
	djnz	3b
4:	call	cf_wait		; a write has ended when the card has the sector
	jr	nz, 9f
	xor	a
	ret
9:	ld	a, 1
	ret

; cf_wait: waits until the card is not busy, a quarter of a second at most.
; Z and A = the status when it is ready without an error; NZ on an error or
; when it stays busy. Keeps HL.
cf_wait:
	ld	de, 0
1:	in0	a, (CF_STATUS)
	bit	7, a		; BSY
	jr	z, 2f
	ex	(sp), hl	; a pause
	ex	(sp), hl
	dec	de
	ld	a, d
	or	e
	jr	nz, 1b
	inc	a
	ret
2:	bit	0, a		; ERR
	ret

; 256 records a track, 4 KB blocks, 2048 blocks, 512 directory entries in
; blocks 0-3, no checksums (the card is not changed behind our back), no
; system tracks (cpmtools: kestrel-hd-c and on).
dpbhd:	.dw	256
	.db	5, 31, 1
	.dw	2047
	.dw	511
	.db	0xf0, 0x00
	.dw	0
	.dw	0
