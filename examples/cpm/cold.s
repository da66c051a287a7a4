; Kestrel CP/M BIOS, the cold start: runs once, from where the host sector
; buffer goes afterwards (the boot sector loads it with the system; the
; warm start does not), so what only the start needs takes no room.

; The boot sector passes BC: a count and the keys typed while the system
; was loading (the monitor's B kept them), which the console gives first.
; They may lie in the boot ROM, so they are taken before it is switched off.
boot:
	di
	ld	sp, BIOS_STACK
	ld	h, b
	ld	l, c
	ld	de, ahead_count
	ld	a, (hl)
	cp	AHEAD_MAX + 1
	jr	c, 1f
	ld	a, AHEAD_MAX
1:	ld	(de), a
	inc	hl
	ld	de, ahead_keys
	ld	c, a
	ld	b, 0
	or	a
	jr	z, 2f
	ldir
2:	in0	a, (ITC)	; no TRAP left over from before
	and	0x07
	out0	(ITC), a
	xor	a
	out0	(TCR), a	; no timer interrupts
	out0	(DSTAT), a	; no DMA
	out0	(STAT0), a	; no serial interrupts: the console is polled
	out0	(DCNTL), a
	out0	(ROM_OFF), a	; RAM from 0000 up
	out0	(BBR), a	; flat mapping
	out0	(CBR), a
	ld	a, 0xf0
	out0	(CBAR), a
	ld	a, ASCI_MODE
	out0	(CNTLA0), a
	ld	a, ASCI_RATE
	out0	(CNTLB0), a
	xor	a
	ld	(IOBYTE), a
	ld	(CDISK), a
	ld	(kbchar), a
	ld	(hst_valid), a
	ld	(hst_dirty), a
	ld	(geometry + 1), a	; drive B: measured when first used
	ld	(cylinder), a	; the boot left drive 0 selected, on cylinder 0,
	ld	(cylinder + 1), a	; with its motor running: no new selection
	inc	a		; (which would spin the motor up again), and
	ld	(geometry), a	; the boot disk has 9 sectors a track
	ld	a, 0x08
	ld	(selected), a
	ld	a, 0xff		; no drive's allocation vector in the window
	ld	(hd_window_drive), a
	call	hd_probe
	ld	hl, signon
	call	puts
	ld	a, (hd_count)
	or	a
	jp	z, gocpm
	ld	b, a
	ld	hl, hdmsg
	call	puts
	ld	c, 'C'
3:	push	bc
	ld	c, ' '
	call	conout
	pop	bc
	call	conout
	push	bc
	ld	c, ':'
	call	conout
	pop	bc
	inc	c
	djnz	3b
	ld	hl, hdmore	; slices left without a drive for want of RAM
	ld	a, (hd_slices)
	dec	a
	jr	z, 4f
	ld	a, (hd_count)
	dec	a
	jr	nz, 4f
	call	puts
4:	ld	hl, hd_crlf
	call	puts
	jp	gocpm

; hd_probe: hd_count = the drives the card gives: one for each whole 8 MB
; slice, at most HD_MAX, and one only when the RAM ends at 64 KB (the other
; drives' allocation vectors are kept above it). 0 without a card: the
; ports then read 0xFF, and a card that stays busy or refuses is none.
hd_probe:
	xor	a
	ld	(hd_count), a
	ld	(hd_slices), a
	in0	a, (CF_STATUS)
	inc	a
	ret	z
	call	cf_wait
	ret	nz
	ld	a, 0xe0		; LBA, drive 0
	out0	(CF_LBA3), a
	ld	a, CF_8BIT
	out0	(CF_FEATURES), a
	ld	a, CF_SET_FEATURES
	out0	(CF_STATUS), a
	call	cf_wait
	ret	nz
	ld	a, CF_IDENTIFY
	out0	(CF_STATUS), a
	call	cf_wait
	ret	nz
	and	CF_DRQ
	ret	z
	ld	hl, HDALV	; the first half of the answer through the window
	ld	b, 0
1:	in0	a, (CF_DATA)
	ld	(hl), a
	inc	hl
	djnz	1b
2:	in0	a, (CF_DATA)	; the second half is not needed
	djnz	2b
	ld	hl, (HDALV + 120)	; words 60-61: the sectors the card holds
	ld	de, (HDALV + 122)
	ld	a, d		; slices = sectors / 16384
	or	a
	jr	nz, 3f
	ld	a, e
	cp	HD_MAX / 4 + 1
	jr	nc, 3f
	add	a, a
	add	a, a
	ld	e, a
	ld	a, h
	rlca
	rlca
	and	3
	or	e
	cp	HD_MAX + 1
	jr	c, 4f
3:	ld	a, HD_MAX
4:	ld	(hd_slices), a
	or	a
	ret	z
	ld	c, a
	call	bank_probe
	jr	z, 5f
	ld	c, 1
5:	ld	a, c
	ld	(hd_count), a
	ret

; bank_probe: Z when there is RAM of its own at HD_BANK (not a repeat of
; the first 64 KB, not missing). Uses the byte at 0000, which the start
; sets afterwards.
bank_probe:
	xor	a
	ld	(0), a
	ld	a, HD_BANK
	out0	(BBR), a
	ld	a, 0x55
	ld	(0), a
	ld	a, (0)
	cp	0x55
	jr	nz, 1f
	ld	a, 0xaa
	ld	(0), a
	ld	a, (0)
	cp	0xaa
1:	ld	a, 0		; flat again, the flags kept
	out0	(BBR), a
	ret	nz
	ld	a, (0)		; the first 64 KB untouched
	or	a
	ret

hd_slices:	.db	0

signon:
	.ascii	"\r\nKestrel CP/M 2.2 compatible system\r\n"
	.asciz	"Drives A: and B:, 720 KB and 1.44 MB disks\r\n"
hdmsg:
	.asciz	"Hard disk:"
hdmore:
	.asciz	" (its further slices need more than 64 KB RAM)"
hd_crlf:
	.asciz	"\r\n"
