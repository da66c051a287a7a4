; Kestrel CP/M BDOS: the CP/M 2.2 system calls 0-40 on top of the BIOS.
;
; Every call runs on the BDOS's own stack and returns HL with A = L and
; B = H; IX and IY are kept for the caller. Directory entries and the
; allocation are laid out as CP/M 2.2 does, so other CP/M tools (cpmtools)
; read and write the same disks.

	.equ	B_WBOOT, BIOS_BASE + 3
	.equ	B_CONST, BIOS_BASE + 6
	.equ	B_CONIN, BIOS_BASE + 9
	.equ	B_CONOUT, BIOS_BASE + 12
	.equ	B_LIST, BIOS_BASE + 15
	.equ	B_PUNCH, BIOS_BASE + 18
	.equ	B_READER, BIOS_BASE + 21
	.equ	B_HOME, BIOS_BASE + 24
	.equ	B_SELDSK, BIOS_BASE + 27
	.equ	B_SETTRK, BIOS_BASE + 30
	.equ	B_SETSEC, BIOS_BASE + 33
	.equ	B_SETDMA, BIOS_BASE + 36
	.equ	B_READ, BIOS_BASE + 39
	.equ	B_WRITE, BIOS_BASE + 42
	.equ	B_SECTRAN, BIOS_BASE + 48
	; A key the output check took early lives in the BIOS, so the warm
	; start's reload of the BDOS does not lose it.
	.equ	kbchar, BIOS_BASE + 51

	.equ	BDOS_STACK_SIZE, 128

	.equ	CTRL_C, 0x03
	.equ	CTRL_E, 0x05
	.equ	BS, 0x08
	.equ	TAB, 0x09
	.equ	LF, 0x0a
	.equ	CR, 0x0d
	.equ	CTRL_P, 0x10
	.equ	CTRL_R, 0x12
	.equ	CTRL_S, 0x13
	.equ	CTRL_U, 0x15
	.equ	CTRL_X, 0x18
	.equ	DEL, 0x7f

bdos:
	.db	0, 0, 0, 0, 0, 0	; serial number
	jp	bdos_main		; BDOS_ENTRY
; The error handlers, at BDOS+9 where CP/M 2.2 programs put their own:
; bad sector (returning ignores the error), select, read-only disk and
; read-only file (returning ends the call with FF).
vec_bad_sector:	.dw	err_bad_sector
vec_select:	.dw	err_select
vec_ro:		.dw	err_ro
vec_file_ro:	.dw	err_file_ro

bdos_main:
	ld	(param), de
	ld	(user_sp), sp
	; A call from a program's error handler, which runs on our stack,
	; goes on below the frames of the call it interrupted.
	ld	hl, 0
	add	hl, sp
	ld	de, bdos_stack_low
	or	a
	sbc	hl, de
	ld	de, 0x10000 - BDOS_STACK_SIZE - 1
	add	hl, de
	jr	nc, 1f
	ld	sp, bdos_stack
1:	push	ix
	push	iy
	ld	(frame_sp), sp
	ld	de, (param)
	ld	hl, bdos_exit
	push	hl
	ld	a, c
	cp	(functions_end - functions) / 2
	jr	nc, ret_0
	ld	l, c
	ld	h, 0
	add	hl, hl
	ld	bc, functions
	add	hl, bc
	ld	a, (hl)
	inc	hl
	ld	h, (hl)
	ld	l, a
	ld	a, e
	jp	(hl)
bdos_exit:
	ld	a, l
	ld	b, h
	pop	iy
	pop	ix
	ld	sp, (user_sp)
	ret

ret_ff:	ld	a, 0xff
	jr	ret_a
ret_1:	ld	a, 1
	jr	ret_a
ret_0:	xor	a
ret_a:	ld	l, a
	ld	h, 0
	ret

functions:
	.dw	B_WBOOT, f_conin, f_conout, f_reader, f_punch, f_list, f_direct, f_getiob
	.dw	f_setiob, f_print, f_readbuf, f_status, f_version, f_reset, f_select, f_open
	.dw	f_close, f_first, f_next, f_delete, f_read, f_write, f_make, f_rename
	.dw	f_logvec, f_curdsk, f_setdma, f_alloc, f_setro, f_rovec, f_attrib, f_dpb
	.dw	f_user, f_readrand, f_writerand, f_size, f_setrand, f_resetdrv, ret_0, ret_0
	.dw	f_writezero
functions_end:

; ---- Console ----

f_conin:
	call	getkey
	push	af
	call	echo
	pop	af
	jr	ret_a

f_conout:
	call	tabout
	jr	ret_0

f_reader:
	call	B_READER
	jr	ret_a

f_punch:
	ld	c, e
	call	B_PUNCH
	jr	ret_0

f_list:
	ld	c, e
	call	B_LIST
	jr	ret_0

; Direct console I/O: E = FF reads a key without waiting (0 when none),
; FE tells whether one waits, anything else is written as it is.
f_direct:
	cp	0xff
	jr	z, 1f
	cp	0xfe
	jr	z, f_status
	ld	c, e
	call	B_CONOUT
	jp	ret_0
1:	ld	a, (kbchar)
	or	a
	jr	nz, getkey_a
	call	B_CONST
	or	a
	jp	z, ret_a
	call	B_CONIN
	jp	ret_a
getkey_a:
	call	getkey
	jp	ret_a

f_getiob:
	ld	a, (IOBYTE)
	jp	ret_a

f_setiob:
	ld	(IOBYTE), a
	jp	ret_0

f_print:
	ld	hl, (param)
1:	ld	a, (hl)
	cp	'$'
	jp	z, ret_0
	push	hl
	call	tabout
	pop	hl
	inc	hl
	jr	1b

f_status:
	ld	a, (kbchar)
	or	a
	jp	nz, ret_ff
	call	B_CONST
	or	a
	jp	z, ret_a
	jp	ret_ff

f_version:
	ld	hl, 0x0022
	ret

; getkey: the next key, the one kept by the output check first.
getkey:
	ld	a, (kbchar)
	or	a
	jp	z, B_CONIN
	push	af
	xor	a
	ld	(kbchar), a
	pop	af
	ret

; echo: a key read by function 1 is shown if it prints or moves the cursor.
echo:
	cp	' '
	jr	nc, tabout
	cp	CR
	jr	z, cout
	cp	LF
	jr	z, cout
	cp	BS
	jr	z, cout
	cp	TAB
	ret	nz
; tabout: A to the console, a tab as blanks up to the next multiple of 8.
tabout:
	cp	TAB
	jr	nz, cout
1:	ld	a, ' '
	call	cout
	ld	a, (column)
	and	7
	jr	nz, 1b
	ret

; cout: A to the console, counting the column. A key typed meanwhile is
; looked at: Ctrl-S pauses the output (Ctrl-C then restarts the system),
; any other key is kept for the next read.
cout:
	push	af
	call	check_key
	pop	af
	push	af
	ld	c, a
	call	B_CONOUT
	pop	af
	ld	hl, column
	cp	CR
	jr	nz, 1f
	ld	(hl), 0
	ret
1:	cp	BS
	jr	nz, 2f
	ld	a, (hl)
	or	a
	ret	z
	dec	(hl)
	ret
2:	cp	' '
	ret	c
	inc	(hl)
	ret

check_key:
	ld	a, (kbchar)
	or	a
	ret	nz
	call	B_CONST
	or	a
	ret	z
	call	B_CONIN
	cp	CTRL_S
	jr	nz, 1f
	call	B_CONIN
	cp	CTRL_C
	jp	z, 0
	ret
1:	ld	(kbchar), a
	ret

newline:
	ld	a, CR
	call	cout
	ld	a, LF
	jr	cout

; Line input into the buffer at DE: (DE) holds its size, (DE+1) gets the
; count, the characters follow. Backspace and DEL erase a character,
; Ctrl-X the whole line; Ctrl-U starts over and Ctrl-R shows the line again
; on a new line; Ctrl-E moves to a new line on the screen only; Ctrl-C at
; the start of a line restarts the system. CR or LF ends the line.
f_readbuf:
	ld	a, (column)
	ld	(start_col), a
	ld	ix, (param)
	ld	b, 0		; B: characters in the buffer
rb_loop:
	push	bc
	call	getkey
	pop	bc
	cp	CR
	jr	z, rb_done
	cp	LF
	jr	z, rb_done
	cp	BS
	jr	z, rb_bs
	cp	DEL
	jr	z, rb_bs
	cp	CTRL_X
	jr	z, rb_ctlx
	cp	CTRL_U
	jr	z, rb_ctlu
	cp	CTRL_R
	jr	z, rb_ctlr
	cp	CTRL_E
	jr	z, rb_ctle
	cp	CTRL_P
	jr	z, rb_loop	; no printer to echo to
	cp	CTRL_C
	jr	nz, 1f
	inc	b
	dec	b
	jp	z, 0
1:	ld	c, a
	ld	a, b
	cp	(ix+0)
	jr	nc, rb_loop	; the buffer is full
	call	rb_addr
	ld	(hl), c
	inc	b
	ld	a, c
	push	bc
	call	rb_show
	pop	bc
	jr	rb_loop
rb_done:
	ld	(ix+1), b
	ld	a, CR
	call	cout
	jp	ret_0
rb_bs:
	call	rb_erase
	jr	rb_loop
rb_ctlx:
	inc	b
	dec	b
	jr	z, rb_loop
	call	rb_erase
	jr	rb_ctlx
rb_ctlu:
	ld	b, 0
rb_ctlr:
	push	bc
	ld	a, '#'
	call	cout
	call	newline
1:	ld	a, (column)	; back to the column the line started in
	ld	hl, start_col
	cp	(hl)
	jr	nc, 2f
	ld	a, ' '
	call	cout
	jr	1b
2:	pop	bc
	ld	c, b
	ld	b, 0
3:	ld	a, b		; the line so far, once more
	cp	c
	jp	z, rb_loop
	call	rb_addr
	ld	a, (hl)
	push	bc
	call	rb_show
	pop	bc
	inc	b
	jr	3b
rb_ctle:
	push	bc
	call	newline
	pop	bc
	jp	rb_loop

; rb_addr: HL = the buffer's character B.
rb_addr:
	push	ix
	pop	hl
	inc	hl
	inc	hl
	ld	e, b
	ld	d, 0
	add	hl, de
	ret

; rb_show: a character as typed: control characters as ^X.
rb_show:
	cp	TAB
	jp	z, tabout
	cp	' '
	jp	nc, cout
	push	af
	ld	a, '^'
	call	cout
	pop	af
	add	a, '@'
	jp	cout

; rb_erase: removes the last character from the buffer and the screen (a
; tab by showing the line anew).
rb_erase:
	inc	b
	dec	b
	ret	z
	dec	b
	call	rb_addr
	ld	a, (hl)
	cp	TAB
	jr	nz, 1f
	pop	hl		; not back to the caller: show the line again
	jr	rb_ctlr
1:	push	bc
	cp	' '
	call	c, rb_rubout
	call	rb_rubout
	pop	bc
	ret
rb_rubout:
	ld	a, BS
	call	cout
	ld	a, ' '
	call	cout
	ld	a, BS
	jp	cout

; ---- Errors ----

; disk_error: after a BIOS READ or WRITE that returned A <> 0. 2 is a
; write-protected disk: R/O, as for a drive set read-only. Anything else is
; a bad sector, which the user may pass over.
disk_error:
	cp	2
	jr	z, error_ro
bad_sector:
	ld	hl, vec_bad_sector
	jr	call_vector
error_select:
	ld	hl, vec_select
	jr	fatal_vector
error_ro:
	ld	hl, vec_ro
	jr	fatal_vector
error_file_ro:
	ld	hl, vec_file_ro
fatal_vector:
	call	call_vector
	ld	sp, (frame_sp)	; the handler came back: the call fails
	ld	hl, 0x00ff
	jp	bdos_exit

; call_vector: the handler whose address is at HL, every register and the
; call's own state kept for when it returns, also across the console calls
; a handler of the program may make.
call_vector:
	push	ix
	push	iy
	push	bc
	push	de
	ld	e, (hl)
	inc	hl
	ld	d, (hl)
	ld	hl, (user_sp)
	push	hl
	ld	hl, (frame_sp)
	push	hl
	ld	hl, (param)
	push	hl
	ex	de, hl
	call	jp_hl
	pop	hl
	ld	(param), hl
	pop	hl
	ld	(frame_sp), hl
	pop	hl
	ld	(user_sp), hl
	pop	de
	pop	bc
	pop	iy
	pop	ix
	ret
jp_hl:	jp	(hl)

; The handlers the system starts with: a bad sector waits for a key (Ctrl-C
; restarts, any other goes on), the others restart after a key.
err_bad_sector:
	ld	hl, msg_bad_sector
	call	err_message
	call	getkey
	cp	CTRL_C
	ret	nz
	jp	0
err_select:
	ld	hl, msg_select
	jr	err_fatal
err_ro:
	ld	hl, msg_ro
	jr	err_fatal
err_file_ro:
	ld	hl, msg_file_ro
err_fatal:
	call	err_message
	call	getkey
	jp	0

err_message:
	push	hl
	ld	hl, msg_bdos_err
	call	pstr
	ld	a, (actdsk)
	add	a, 'A'
	call	cout
	ld	hl, msg_colon
	call	pstr
	pop	hl
pstr:
	ld	a, (hl)
	or	a
	ret	z
	push	hl
	call	cout
	pop	hl
	inc	hl
	jr	pstr

msg_bdos_err:	.asciz	"\r\nBdos Err On "
msg_colon:	.asciz	": "
msg_bad_sector:	.asciz	"Bad Sector"
msg_select:	.asciz	"Select"
msg_ro:		.asciz	"R/O"
msg_file_ro:	.asciz	"File R/O"

; ---- Drives ----

f_reset:
	ld	hl, 0
	ld	(logvec), hl
	ld	(rovec), hl
	xor	a
	ld	(curdsk), a
	ld	hl, TBUFF
	ld	(dmaad), hl
	call	B_HOME		; writes back what the BIOS still holds
	jp	ret_0

f_select:
	and	0x0f
	push	af
	call	select		; a drive that does not answer stays unselected
	pop	af
	ld	(curdsk), a
	jp	ret_0

f_logvec:
	ld	hl, (logvec)
	ret

f_curdsk:
	ld	a, (curdsk)
	jp	ret_a

f_setdma:
	ld	(dmaad), de
	jp	ret_0

f_alloc:
	call	select_cur
	ld	hl, (alv)
	ret

f_setro:
	call	select_cur
	call	drive_bit
	ld	de, (rovec)
	ld	a, l
	or	e
	ld	l, a
	ld	a, h
	or	d
	ld	h, a
	ld	(rovec), hl
	jp	ret_0

f_rovec:
	ld	hl, (rovec)
	ret

f_dpb:
	call	select_cur
	ld	hl, (dpbptr)
	ret

f_user:
	cp	0xff
	jr	nz, 1f
	ld	a, (usrcode)
	jp	ret_a
1:	and	0x1f
	ld	(usrcode), a
	jp	ret_0

; Drives in DE are logged out (and lose a R/O state set by function 28).
f_resetdrv:
	ld	a, e
	cpl
	ld	e, a
	ld	a, d
	cpl
	ld	d, a
	ld	hl, logvec
	call	and_word
	ld	hl, rovec
	call	and_word
	call	B_HOME
	jp	ret_0
and_word:
	ld	a, (hl)
	and	e
	ld	(hl), a
	inc	hl
	ld	a, (hl)
	and	d
	ld	(hl), a
	ret

; drive_bit: HL = the bit of drive actdsk in a drive vector.
drive_bit:
	ld	a, (actdsk)
	ld	hl, 1
	or	a
	ret	z
1:	add	hl, hl
	dec	a
	jr	nz, 1b
	ret

check_rodisk:
	call	drive_bit
	ld	de, (rovec)
	ld	a, l
	and	e
	jp	nz, error_ro
	ld	a, h
	and	d
	jp	nz, error_ro
	ret

select_cur:
	ld	a, (curdsk)
; select: drive A for the coming operation; logs it in the first time.
select:
	ld	(actdsk), a
	call	drive_bit
	ld	de, (logvec)
	ld	a, l
	and	e
	ld	e, a
	ld	a, h
	and	d
	or	e
	ld	e, 0
	jr	z, 1f
	inc	e
1:	push	de
	ld	a, (actdsk)
	ld	c, a
	call	B_SELDSK
	pop	de
	ld	a, h
	or	l
	jp	z, error_select
	ld	(dph), hl
	ld	bc, 8
	add	hl, bc
	push	de
	ld	de, dirbuf	; directory buffer, parameter block, checksums,
	ld	bc, 8		; allocation vector
	ldir
	ld	hl, (dpbptr)
	ld	de, dpb
	ld	bc, 15
	ldir
	pop	de
	dec	e
	ret	z
; login: the allocation vector from the directory, the checksums noted.
	call	drive_bit
	ld	de, (logvec)
	ld	a, l
	or	e
	ld	l, a
	ld	a, h
	or	d
	ld	h, a
	ld	(logvec), hl
	call	B_HOME
	ld	hl, (dsm)	; clear DSM / 8 + 1 bytes
	srl	h
	rr	l
	srl	h
	rr	l
	srl	h
	rr	l
	inc	hl
	ld	b, h
	ld	c, l
	ld	hl, (alv)
1:	ld	(hl), 0
	inc	hl
	dec	bc
	ld	a, b
	or	c
	jr	nz, 1b
	ld	hl, (alv)	; the directory's own blocks
	ld	a, (al0)
	ld	(hl), a
	inc	hl
	ld	a, (al1)
	ld	(hl), a
	ld	a, 1
	ld	(check_mode), a
	call	dir_reset
2:	call	dir_next
	jr	c, 3f
	ld	a, (hl)
	cp	0x20		; users 0-31 own files
	jr	nc, 2b
	ld	c, 1
	call	mark_entry
	jr	2b
3:	xor	a
	ld	(check_mode), a
	ret

; ---- Allocation ----

; mark_entry: the blocks of the entry at HL taken (C = 1) or freed (C = 0).
mark_entry:
	push	hl
	ld	de, 16
	add	hl, de
	ld	b, 16
	ld	a, (dsm + 1)
	or	a
	jr	z, 1f
	ld	b, 8
1:	ld	e, (hl)
	inc	hl
	ld	d, 0
	or	a
	jr	z, 2f
	ld	d, (hl)
	inc	hl
2:	push	hl
	push	bc
	ld	a, d
	or	e
	jr	z, 4f
	ld	hl, (dsm)	; a pointer past the disk is no block of ours
	or	a
	sbc	hl, de
	jr	c, 4f
	call	alv_bit
	dec	c
	jr	nz, 3f
	or	(hl)
	ld	(hl), a
	jr	4f
3:	cpl
	and	(hl)
	ld	(hl), a
4:	pop	bc
	pop	hl
	ld	a, (dsm + 1)
	or	a
	djnz	1b
	pop	hl
	ret

; alv_bit: block DE's byte in the allocation vector at HL, its bit in A.
alv_bit:
	ld	a, e
	and	7
	inc	a
	ld	b, a
	srl	d
	rr	e
	srl	d
	rr	e
	srl	d
	rr	e
	ld	hl, (alv)
	add	hl, de
	ld	a, 0x80
	jr	2f
1:	rrca
2:	djnz	1b
	ret

; alloc_block: HL = a free block, now taken; carry when the disk is full.
alloc_block:
	ld	de, 0
1:	ld	hl, (dsm)
	or	a
	sbc	hl, de
	ret	c
	push	de
	call	alv_bit
	pop	de
	ld	c, a
	and	(hl)
	jr	z, 2f
	inc	de
	jr	1b
2:	ld	a, c
	or	(hl)
	ld	(hl), a
	ex	de, hl
	or	a
	ret

; ---- Directory ----

dir_reset:
	ld	hl, 0xffff
	ld	(dir_index), hl
	ret

; dir_next: HL = the next directory entry; carry after the last one.
dir_next:
	ld	hl, (dir_index)
	inc	hl
	ld	(dir_index), hl
	ex	de, hl
	ld	hl, (drm)
	or	a
	sbc	hl, de
	ret	c
	ld	a, e
	and	3
	ld	c, a
	jr	z, 1f
	ld	a, (dir_stale)
	or	a
	jr	z, 2f
1:	push	bc
	call	dir_read
	pop	bc
2:	ld	l, c
	ld	h, 0
	add	hl, hl
	add	hl, hl
	add	hl, hl
	add	hl, hl
	add	hl, hl
	ld	de, (dirbuf)
	add	hl, de
	or	a
	ret

dir_read:
	xor	a
	ld	(dir_stale), a
	call	dir_seek
	ld	bc, (dirbuf)
	call	B_SETDMA
	call	B_READ
	or	a
	call	nz, disk_error
	jr	dir_checksum

dir_write:
	call	dir_seek
	ld	bc, (dirbuf)
	call	B_SETDMA
	ld	c, 1
	call	B_WRITE
	or	a
	call	nz, disk_error
	ld	a, 1
	ld	(check_mode), a
	call	dir_checksum
	xor	a
	ld	(check_mode), a
	ret

; dir_checksum: the directory record's sum noted at login and after our
; own writes, compared otherwise: a disk changed behind our back becomes
; read-only, as it must not be written with the old allocation.
dir_checksum:
	call	dir_record
	ld	de, (cks)
	or	a
	sbc	hl, de
	add	hl, de
	ret	nc
	ld	de, (csv)
	add	hl, de
	push	hl
	ld	hl, (dirbuf)
	ld	b, 128
	xor	a
1:	add	a, (hl)
	inc	hl
	djnz	1b
	pop	hl
	ld	c, a
	ld	a, (check_mode)
	or	a
	jr	z, 2f
	ld	(hl), c
	ret
2:	ld	a, c
	cp	(hl)
	ret	z
	call	drive_bit
	ld	de, (rovec)
	ld	a, l
	or	e
	ld	l, a
	ld	a, h
	or	d
	ld	h, a
	ld	(rovec), hl
	ret

dir_record:
	ld	hl, (dir_index)
	srl	h
	rr	l
	srl	h
	rr	l
	ret

dir_seek:
	call	dir_record
; seek_record: the BIOS set to record HL of the disk's data area.
seek_record:
	ld	bc, (off)
	ld	de, (spt)
1:	or	a
	sbc	hl, de
	jr	c, 2f
	inc	bc
	jr	1b
2:	add	hl, de
	push	hl
	call	B_SETTRK
	pop	bc
	ld	hl, (dph)
	ld	e, (hl)
	inc	hl
	ld	d, (hl)
	call	B_SECTRAN
	ld	b, h
	ld	c, l
	jp	B_SETSEC

; match: Z when the entry at HL is what the search FCB asks for: the user,
; the name with ? for any character and, unless match_mode says any, the
; extent (under the extent mask) and module. match_mode 2: a free entry.
match:
	ld	a, (match_mode)
	cp	2
	jr	nz, 1f
	ld	a, (hl)
	cp	0xe5
	ret
1:	ld	a, (srch_all)
	or	a
	jr	z, 2f
	xor	a
	ret
2:	ld	a, (usrcode)
	cp	(hl)
	ret	nz
	push	hl
	ld	de, (srch_fcb)
	ld	b, 11
3:	inc	hl
	inc	de
	ld	a, (de)
	and	0x7f
	cp	'?'
	jr	z, 4f
	ld	c, a
	ld	a, (hl)
	and	0x7f
	cp	c
	jr	nz, 9f
4:	djnz	3b
	ld	a, (match_mode)
	or	a
	jr	nz, 8f
	inc	hl
	inc	de
	ld	a, (de)
	cp	'?'
	jr	z, 5f
	xor	(hl)
	ld	c, a
	ld	a, (exm)
	cpl
	and	0x1f
	and	c
	jr	nz, 9f
5:	inc	hl
	inc	de
	inc	hl
	inc	de
	ld	a, (de)
	cp	'?'
	jr	z, 8f
	xor	(hl)
	and	0x3f
	jr	nz, 9f
8:	xor	a
9:	pop	hl
	ret

; find_first, find_next: HL = the next entry that matches; carry at the end.
find_first:
	call	dir_reset
find_next:
	call	dir_next
	ret	c
	push	hl
	call	match
	pop	hl
	jr	nz, find_next
	or	a
	ret

; ---- Files ----

; setup_fcb: the FCB at the parameter searched for, on its drive.
setup_fcb:
	ld	hl, (param)
	ld	(srch_fcb), hl
	xor	a
	ld	(srch_all), a
	ld	(match_mode), a
	ld	ix, (param)
	ld	a, (hl)
	and	0x1f
	jp	z, select_cur
	dec	a
	jp	select

check_file_ro:
	bit	7, (ix+9)
	jp	nz, error_file_ro
	ret

; Open and Make start from module 0, whatever the program left in S2.
f_open:
	call	setup_fcb
	ld	(ix+14), 0
	call	open_extent
	jp	c, ret_ff
	jp	ret_a

; open_extent: the FCB's extent looked up and loaded; A = the directory
; code, carry when there is none.
open_extent:
	call	find_first
	ret	c
	ld	c, (ix+12)	; the extent asked for
	push	bc
	push	ix
	pop	de
	inc	hl
	inc	de
	ld	bc, 31
	ldir
	pop	bc
	ld	a, (ix+12)	; the entry's highest extent
	ld	(ix+12), c
	cp	c
	jr	z, 2f
	ld	a, 0x80		; an extent below the entry's last is full,
	jr	nc, 1f		; one above it still empty
	xor	a
1:	ld	(ix+15), a
2:	set	7, (ix+14)	; nothing written yet
	ld	a, (dir_index)
	and	3
	ret

f_close:
	call	setup_fcb
	bit	7, (ix+14)
	jp	nz, ret_0	; nothing was written: nothing to do
	call	check_rodisk
	call	close_extent
	jp	ret_a

; close_extent: the FCB's allocation and size into its directory entry.
; A = 0, or FF when the entry is gone or the FCB holds blocks it may not
; have (past the end of the disk, or another entry's): then the directory
; stays as it was.
close_extent:
	call	find_first
	ld	a, 0xff
	ret	c
	call	new_blocks
	ld	a, 0xff
	ret	c
	ld	a, (nb_count)
	or	a
	jr	z, 5f
	call	blocks_free
	ld	a, 0xff
	ret	c
	call	find_first	; the entry's record again
	ld	a, 0xff
	ret	c
5:	push	hl
	pop	iy
	ld	de, 16
	add	hl, de
	ex	de, hl
	push	ix
	pop	hl
	ld	bc, 16
	add	hl, bc
	ld	b, 16
1:	ld	a, (hl)		; blocks this FCB added
	or	a
	jr	z, 2f
	ld	(de), a
2:	inc	hl
	inc	de
	djnz	1b
	ld	a, (ix+12)
	cp	(iy+12)
	jr	c, 4f		; an earlier extent: the entry's size stands
	ld	(iy+12), a
	ld	a, (ix+15)
	ld	(iy+15), a
4:	call	dir_write
	push	iy
	pop	hl
	ld	c, 1		; its blocks taken, also after a disk reset
	call	mark_entry
	set	7, (ix+14)
	xor	a
	ret

; new_blocks: the blocks the FCB adds to the entry at HL, into nb_list;
; carry when one would replace a block of the entry, lies past the end of
; the disk or is there twice. HL is kept.
new_blocks:
	push	hl
	xor	a
	ld	(nb_count), a
	ld	de, 16
	add	hl, de
	push	ix
	pop	iy
	add	iy, de
	call	map_slots
1:	push	bc
	call	get_block	; the entry's
	push	de
	push	hl
	push	iy
	pop	hl
	call	get_block	; the FCB's
	push	hl
	pop	iy
	pop	hl
	pop	bc
	ld	a, d
	or	e
	jr	z, 3f
	ld	a, e
	cp	c
	jr	nz, 2f
	ld	a, d
	cp	b
	jr	z, 3f
2:	ld	a, b
	or	c
	jr	nz, 8f
	ex	de, hl
	call	check_block
	ex	de, hl
	jr	c, 8f
	call	in_list
	jr	c, 8f
	push	hl
	ld	hl, nb_count
	ld	a, (hl)
	inc	(hl)
	add	a, a
	ld	c, a
	ld	b, 0
	ld	hl, nb_list
	add	hl, bc
	ld	(hl), e
	inc	hl
	ld	(hl), d
	pop	hl
3:	pop	bc
	djnz	1b
	pop	hl
	or	a
	ret
8:	pop	bc
	pop	hl
	scf
	ret

; blocks_free: carry when a directory entry holds a block of nb_list.
blocks_free:
	call	dir_reset
1:	call	dir_next
	jr	c, 9f
	ld	a, (hl)
	cp	0x20		; users 0-31 own files
	jr	nc, 1b
	ld	de, 16
	add	hl, de
	call	map_slots
2:	push	bc
	call	get_block
	ld	a, d
	or	e
	call	nz, in_list
	pop	bc
	ret	c
	djnz	2b
	jr	1b
9:	or	a
	ret

; map_slots: B = the blocks a block map holds (16 of one byte or 8 of two).
map_slots:
	ld	b, 16
	ld	a, (dsm + 1)
	or	a
	ret	z
	ld	b, 8
	ret

; get_block: DE = the block at HL in a block map; HL moves past it.
get_block:
	ld	e, (hl)
	inc	hl
	ld	d, 0
	ld	a, (dsm + 1)
	or	a
	ret	z
	ld	d, (hl)
	inc	hl
	ret

; in_list: carry when block DE is in nb_list; HL and BC are kept.
in_list:
	ld	a, (nb_count)
	or	a
	ret	z
	push	hl
	push	bc
	ld	b, a
	ld	hl, nb_list
1:	ld	a, (hl)
	inc	hl
	cp	e
	jr	nz, 2f
	ld	a, (hl)
	cp	d
	scf
	jr	z, 3f
2:	inc	hl
	djnz	1b
	or	a
3:	pop	bc
	pop	hl
	ret

f_make:
	call	setup_fcb
	call	check_rodisk
	ld	(ix+14), 0
	call	make_entry
	jp	ret_a

; make_entry: a free directory entry for the FCB's extent, empty; A = the
; directory code or FF when the directory is full.
make_entry:
	ld	a, 2
	ld	(match_mode), a
	call	find_first
	push	af
	xor	a
	ld	(match_mode), a
	pop	af
	ld	a, 0xff
	ret	c
	ld	a, (usrcode)
	ld	(hl), a
	ld	(ix+13), 0
	ld	a, (ix+14)	; the module alone goes into the entry
	and	0x3f
	ld	(ix+14), a
	ld	(ix+15), 0
	push	hl
	push	ix
	pop	hl
	ld	de, 16
	add	hl, de
	ld	b, 16
1:	ld	(hl), 0
	inc	hl
	djnz	1b
	pop	de
	push	ix
	pop	hl
	inc	hl
	inc	de
	ld	bc, 31
	ldir
	call	dir_write
	ld	a, (dir_index)
	and	3
	ret

; check_files_rw: no matching file may be read-only.
check_files_rw:
	ld	a, 1
	ld	(match_mode), a
	call	find_first
1:	ret	c
	push	hl
	ld	de, 9
	add	hl, de
	bit	7, (hl)
	pop	hl
	jp	nz, error_file_ro
	call	find_next
	jr	1b

f_delete:
	call	setup_fcb
	call	check_rodisk
	call	check_files_rw
	call	not_found
	call	find_first
1:	jr	c, ret_found
	ld	(hl), 0xe5
	push	hl
	ld	c, 0
	call	mark_entry
	call	dir_write
	pop	hl
	call	was_found
	jr	1b

not_found:
	ld	a, 0xff
	ld	(found), a
	ret
; was_found: notes a match, goes on to the next one.
was_found:
	xor	a
	ld	(found), a
	jp	find_next
ret_found:
	ld	a, (found)
	jp	ret_a

f_rename:
	call	setup_fcb
	call	check_rodisk
	call	check_files_rw
	call	not_found
	call	find_first
1:	jr	c, ret_found
	push	hl
	ld	de, 16
	add	ix, de
	ld	b, 11
3:	inc	hl
	ld	a, (hl)		; the new name, the entry's attributes
	and	0x80
	ld	c, a
	ld	a, (ix+1)
	and	0x7f
	or	c
	ld	(hl), a
	inc	ix
	djnz	3b
	ld	ix, (param)
	call	dir_write
	pop	hl
	call	was_found
	jr	1b

f_attrib:
	call	setup_fcb
	call	check_rodisk
	ld	a, 1
	ld	(match_mode), a
	call	not_found
	call	find_first
1:	jr	c, ret_found
	push	hl
	ex	de, hl
	ld	hl, (param)
	inc	hl
	inc	de
	ld	bc, 11
	ldir
	call	dir_write
	pop	hl
	call	was_found
	jr	1b

; Search: a drive code of ? finds every entry, free ones too.
f_first:
	ld	hl, (param)
	ld	a, (hl)
	cp	'?'
	jr	z, 1f
	call	setup_fcb
	jr	2f
1:	ld	(srch_fcb), hl
	xor	a
	ld	(match_mode), a
	call	select_cur
	ld	a, 1
	ld	(srch_all), a
2:	ld	a, (actdsk)
	ld	(srch_drv), a
	call	find_first
	jr	search_result

f_next:
	ld	a, (srch_drv)
	call	select
	xor	a
	ld	(match_mode), a
	inc	a		; the directory buffer may hold other records now
	ld	(dir_stale), a
	call	find_next
search_result:
	jp	c, ret_ff
	ld	hl, (dirbuf)
	ld	de, (dmaad)
	ld	bc, 128
	ldir
	ld	a, (dir_index)
	and	3
	jp	ret_a

; ---- Records ----

f_read:
	call	setup_fcb
1:	ld	a, (ix+32)
	cp	(ix+15)
	jr	c, 2f
	ld	a, (ix+15)	; a full extent goes on in the next one
	cp	0x80
	jp	nz, ret_1
	xor	a
	call	next_extent
	jp	c, ret_1
	jr	1b
2:	call	read_record
	jp	nz, ret_a
	inc	(ix+32)
	jp	ret_0

; read_record: the FCB's current record to the DMA address; A = 0 (Z), or
; 1 when its block was never written.
read_record:
	call	fcb_block
	ld	a, h
	or	l
	jr	nz, 1f
	inc	a
	ret
1:	call	check_block
	jp	c, bad_block
	call	block_record
	call	seek_record
	ld	bc, (dmaad)
	call	B_SETDMA
	call	B_READ
	or	a
	call	nz, disk_error
	xor	a
	ret

f_write:
	call	setup_fcb
	call	check_rodisk
	call	check_file_ro
	ld	a, (ix+32)
	cp	0x80
	jr	c, 1f
	ld	a, 1
	call	next_extent
	jp	c, ret_1	; no directory entry for the next extent
1:	call	write_record
	jp	nz, ret_a
	inc	(ix+32)
	jp	ret_0

; write_record: the DMA record as the FCB's current record, its block
; taken if it has none yet (and cleared first when zero_fill is set). A
; block number past the end of the disk never came from the disk (a
; program overwrote its FCB): a bad sector, the record is not written and
; no other file is touched. A = 0 (Z), or 2 when the disk is full.
write_record:
	call	fcb_block
	ld	c, 0
	ld	a, h
	or	l
	jr	z, 6f
	call	check_block
	jp	c, bad_block
	jr	2f
6:	push	de
	call	alloc_block
	pop	de
	jr	nc, 4f
	ld	a, 2
	or	a
	ret
4:	ld	a, l
	ld	(de), a
	ld	a, (dsm + 1)
	or	a
	jr	z, 1f
	inc	de
	ld	a, h
	ld	(de), a
1:	ld	a, (zero_fill)
	or	a
	call	nz, zero_block
	ld	c, 2
2:	push	bc
	call	block_record
	call	seek_record
	ld	bc, (dmaad)
	call	B_SETDMA
	pop	bc
	call	B_WRITE
	or	a
	call	nz, disk_error
	ld	a, (ix+32)
	cp	(ix+15)
	jr	c, 3f
	inc	a
	ld	(ix+15), a
3:	res	7, (ix+14)
	xor	a
	ret

; bad_block: a block past the end of the disk is a bad sector; passed
; over, the record is neither read nor written.
bad_block:
	call	bad_sector
	xor	a
	ret

; check_block: carry when block HL lies past the end of the disk.
check_block:
	push	de
	push	hl
	ex	de, hl
	ld	hl, (dsm)
	or	a
	sbc	hl, de
	pop	hl
	pop	de
	ret

; zero_block: every record of block HL written with zeros.
zero_block:
	push	hl
	ld	hl, ZEROBUF
	ld	b, 128
1:	ld	(hl), 0
	inc	hl
	djnz	1b
	ld	bc, ZEROBUF
	call	B_SETDMA
	ld	a, (blkoff)
	ld	(zb_keep), a
	xor	a
	ld	(blkoff), a
2:	pop	hl
	push	hl
	call	block_record
	call	seek_record
	ld	c, 2
	call	B_WRITE
	or	a
	call	nz, disk_error
	ld	hl, blkoff
	ld	a, (blm)
	cp	(hl)
	jr	z, 3f
	inc	(hl)
	jr	2b
3:	ld	a, (zb_keep)
	ld	(blkoff), a
	pop	hl
	ret

; fcb_block: HL = the block holding the FCB's current record (0: none),
; DE = where the FCB keeps it; blkoff = the record's place in the block.
fcb_block:
	ld	a, (exm)	; record in the entry: (ex & EXM) * 128 + cr
	and	(ix+12)
	ld	h, a
	ld	l, (ix+32)
	srl	h
	jr	nc, 1f
	set	7, l
1:	ld	a, (blm)
	and	l
	ld	(blkoff), a
	ld	a, (bsh)
	ld	b, a
2:	srl	h
	rr	l
	djnz	2b
	ex	de, hl
	push	ix
	pop	hl
	ld	bc, 16
	add	hl, bc
	ld	a, (dsm + 1)
	or	a
	jr	z, 3f
	add	hl, de
3:	add	hl, de
	ex	de, hl
	ld	a, (de)
	ld	l, a
	ld	h, 0
	ld	a, (dsm + 1)
	or	a
	ret	z
	inc	de
	ld	a, (de)
	dec	de
	ld	h, a
	ret

; block_record: HL = the disk record of blkoff in block HL.
block_record:
	ld	a, (bsh)
	ld	b, a
1:	add	hl, hl
	djnz	1b
	ld	a, (blkoff)
	or	l
	ld	l, a
	ret

; next_extent: the FCB moves on to its next extent (A = 1: for writing,
; closing this one and making the next if needed). Carry on failure.
next_extent:
	ld	(nx_write), a
	call	keep_extent
	or	a
	jr	z, 1f
	call	close_extent
	or	a
	jr	nz, 9f
1:	ld	a, (ix+12)
	inc	a
	and	0x1f
	ld	(ix+12), a
	jr	nz, 2f
	ld	a, (ix+14)	; the next module
	inc	a
	and	0x3f
	ld	(ix+14), a
	jr	z, 9f
2:	ld	(ix+32), 0
	call	open_extent
	jr	nc, 3f
	ld	a, (nx_write)
	or	a
	jr	nz, 5f
	call	back_to_extent	; no next extent: stay at the end of this one
	ld	(ix+32), 0x80
	jr	9f
5:	call	make_entry
	inc	a
	jr	z, 9f
3:	ld	a, (nx_write)
	or	a
	jr	z, 4f
	res	7, (ix+14)
4:	or	a
	ret
9:	scf
	ret

; keep_extent, back_to_extent: the FCB's extent and module noted, and
; set back when no other extent could be loaded into it.
keep_extent:
	push	af
	ld	a, (ix+12)
	ld	(old_ex), a
	ld	a, (ix+14)
	ld	(old_s2), a
	pop	af
	ret
back_to_extent:
	ld	a, (old_ex)
	ld	(ix+12), a
	ld	a, (old_s2)
	ld	(ix+14), a
	ret

; random_seek: the FCB set to its random record (A = 1: for writing).
; A = 0, or the error code of functions 33/34.
random_seek:
	ld	(nx_write), a
	ld	a, (ix+35)
	or	a
	ld	a, 6		; past the end of the disk
	ret	nz
	ld	a, (ix+33)
	and	0x7f
	ld	c, a		; C: record in the extent
	ld	a, (ix+33)
	rla
	ld	a, (ix+34)
	rla
	and	0x1f
	ld	b, a		; B: extent
	ld	a, (ix+34)
	rrca
	rrca
	rrca
	rrca
	and	0x0f
	ld	d, a		; D: module
	ld	(ix+32), c
	ld	a, (ix+12)
	cp	b
	jr	nz, 1f
	ld	a, (ix+14)
	and	0x3f
	cp	d
	jr	nz, 1f
	xor	a
	ret
1:	call	keep_extent
	bit	7, (ix+14)
	jr	nz, 2f
	push	bc
	push	de
	call	close_extent
	pop	de
	pop	bc
	or	a
	ld	a, 3		; the current extent cannot be closed
	ret	nz
2:	ld	(ix+12), b
	ld	(ix+14), d
	push	bc
	call	open_extent
	pop	bc
	jr	nc, 3f
	ld	a, (nx_write)
	or	a
	jr	nz, 5f
	call	back_to_extent	; the FCB stays with the extent it holds
	ld	a, 4		; reading an extent never written
	ret
5:
	push	bc
	call	make_entry
	pop	bc
	inc	a
	ld	a, 5		; no directory entry free
	ret	z
3:	ld	(ix+32), c
	ld	a, (nx_write)
	or	a
	jr	z, 4f
	res	7, (ix+14)
4:	xor	a
	ret

f_readrand:
	call	setup_fcb
	xor	a
	call	random_seek
	or	a
	jp	nz, ret_a
	call	read_record
	jp	ret_a

f_writerand:
	xor	a
	jr	1f
f_writezero:
	ld	a, 1
1:	ld	(zero_fill), a
	call	setup_fcb
	call	check_rodisk
	call	check_file_ro
	ld	a, 1
	call	random_seek
	or	a
	jr	nz, 2f
	call	write_record
2:	push	af
	xor	a
	ld	(zero_fill), a
	pop	af
	jp	ret_a

; records: C:HL = module A, extent B, record count or number E as a
; record number of the file.
records:
	and	0x3f
	ld	c, a
	ld	h, b
	ld	l, 0
	srl	h
	rr	l
	ld	d, 0
	add	hl, de
	ld	a, c		; module * 4096
	rlca
	rlca
	rlca
	rlca
	ld	c, a
	and	0xf0
	add	a, h
	ld	h, a
	ld	a, c
	and	0x0f
	adc	a, 0
	ld	c, a
	ret

f_size:
	call	setup_fcb
	ld	a, 1
	ld	(match_mode), a
	xor	a
	ld	(ix+33), a
	ld	(ix+34), a
	ld	(ix+35), a
	call	find_first
1:	jp	c, ret_0
	push	hl
	pop	iy
	ld	a, (iy+14)
	ld	b, (iy+12)
	ld	e, (iy+15)
	call	records
	ld	a, (ix+35)	; larger than what we have?
	cp	c
	jr	c, 2f
	jr	nz, 3f
	ld	e, (ix+33)
	ld	d, (ix+34)
	ex	de, hl
	or	a
	sbc	hl, de
	ex	de, hl
	jr	nc, 3f
2:	ld	(ix+33), l
	ld	(ix+34), h
	ld	(ix+35), c
3:	call	find_next
	jr	1b

f_setrand:
	ld	ix, (param)
	ld	a, (ix+14)
	ld	b, (ix+12)
	ld	e, (ix+32)
	call	records
	ld	(ix+33), l
	ld	(ix+34), h
	ld	(ix+35), c
	jp	ret_0

; ---- Variables ----

user_sp:	.dw	0
param:		.dw	0
column:		.db	0
start_col:	.db	0
curdsk:		.db	0
actdsk:		.db	0
usrcode:	.db	0
dmaad:		.dw	TBUFF
logvec:		.dw	0
rovec:		.dw	0
dph:		.dw	0
dirbuf:		.dw	0	; from the disk parameter header: keep in order
dpbptr:		.dw	0
csv:		.dw	0
alv:		.dw	0
dpb:				; a copy of the disk parameter block
spt:		.dw	0
bsh:		.db	0
blm:		.db	0
exm:		.db	0
dsm:		.dw	0
drm:		.dw	0
al0:		.db	0
al1:		.db	0
cks:		.dw	0
off:		.dw	0
dir_index:	.dw	0
dir_stale:	.db	0
check_mode:	.db	0
match_mode:	.db	0
srch_all:	.db	0
srch_drv:	.db	0
srch_fcb:	.dw	0
blkoff:		.db	0
nx_write:	.db	0
zero_fill:	.db	0
zb_keep:	.db	0
old_ex:		.db	0
old_s2:		.db	0
found:		.db	0
nb_count:	.db	0
nb_list:	.ds	32	; blocks a close adds to the directory
frame_sp:	.dw	0
bdos_stack_low:
		.ds	BDOS_STACK_SIZE
bdos_stack:
