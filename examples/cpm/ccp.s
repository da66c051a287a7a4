; Kestrel CP/M CCP: the command line. Built-in commands DIR, ERA, TYPE,
; SAVE, REN and USER, "d:" to change the drive, and transient programs
; NAME.COM loaded at 0100 with the command tail at 0080 and the first two
; arguments parsed into the FCBs at 005C and 006C. While A:$$$.SUB exists,
; its last record is the next command line (as SUBMIT writes them).

	.equ	BDOS, 0x0005

ccp:
	jp	ccp_start
	jp	ccp_start

ccp_start:
	ld	sp, ccp_stack
	ld	c, 13		; disk reset: logs every drive in afresh
	call	BDOS
	call	take_cdisk
	xor	a
	ld	(submit), a
	call	open_sub
	inc	a
	jr	z, prompt
	ld	a, 1
	ld	(submit), a

prompt:
	ld	sp, ccp_stack
	call	take_cdisk	; a program may have left another user set
	call	crlf
	ld	a, (CDISK)
	and	0x0f
	add	a, 'A'
	call	putc
	ld	a, '>'
	call	putc
	ld	a, (submit)
	or	a
	jr	z, 1f
	call	sub_line
	jr	c, 1f
	ld	a, 0x0d		; as the BDOS ends a typed line
	call	putc
	jr	2f
1:	ld	de, cmdbuf	; (the BDOS ends the line with a CR)
	ld	c, 10
	call	BDOS
2:	ld	a, 0x0a		; what the command shows starts on a new line
	call	putc
	ld	hl, cmdbuf + 1	; the line ends with a 0, in capitals
	ld	e, (hl)
	ld	d, 0
	inc	hl
	push	hl
	add	hl, de
	ld	(hl), 0
	pop	hl
3:	ld	a, (hl)
	or	a
	jr	z, 4f
	call	upper
	ld	(hl), a
	inc	hl
	jr	3b
4:	call	execute
	jr	prompt

; take_cdisk: the user area and drive page zero names set in the BDOS (a
; drive the system lacks becomes A:). The BIOS is asked whether it has the
; drive as not selected for the first time, so it neither measures nor
; writes anything; the BDOS selects it properly before using it.
take_cdisk:
	ld	a, (CDISK)
	and	0x0f
	ld	c, a
	ld	e, 1
	call	BIOS_BASE + 27	; SELDSK
	ld	a, h
	or	l
	jr	nz, 1f
	ld	a, (CDISK)
	and	0xf0
	ld	(CDISK), a
1:	ld	a, (CDISK)
	rrca
	rrca
	rrca
	rrca
	and	0x0f
	ld	e, a
	ld	c, 32
	call	BDOS
select_cdisk:
	ld	a, (CDISK)
	and	0x0f
	ld	e, a
	ld	c, 14
	jp	BDOS

upper:
	cp	'a'
	ret	c
	cp	'z' + 1
	ret	nc
	sub	0x20
	ret

; ---- Batches ----

; open_sub: A:$$$.SUB opened in sub_fcb; A = FF when there is none.
open_sub:
	ld	hl, sub_name
	ld	de, sub_fcb
	ld	bc, 12
	ldir
	ld	h, d
	ld	l, e
	ld	b, 24
1:	ld	(hl), 0
	inc	hl
	djnz	1b
	ld	de, sub_fcb
	ld	c, 15
	jp	BDOS

; sub_line: the batch's next line into cmdbuf, shown; carry when the
; batch has ended (or a key stopped it).
sub_line:
	ld	c, 11
	call	BDOS
	or	a
	jr	z, 1f
	ld	c, 1
	call	BDOS
	jr	sub_delete
1:	call	open_sub
	inc	a
	jr	z, sub_end
	ld	a, (sub_fcb + 15)
	or	a
	jr	z, sub_delete
	dec	a
	ld	(sub_fcb + 32), a
	ld	de, TBUFF
	ld	c, 26
	call	BDOS
	ld	de, sub_fcb
	ld	c, 20
	call	BDOS
	or	a
	jr	nz, sub_delete
	ld	hl, sub_fcb + 15	; the line is used up: the file is one record
	dec	(hl)		; shorter, or gone after its last line
	ld	de, sub_fcb
	ld	c, 19
	jr	z, 5f
	ld	hl, sub_fcb + 14
	res	7, (hl)
	ld	c, 16
5:	call	BDOS
	ld	hl, TBUFF
	ld	a, (hl)
	and	0x7f
	ld	(cmdbuf + 1), a
	ld	c, a
	ld	b, 0
	inc	hl
	ld	de, cmdbuf + 2
	or	a
	jr	z, 2f
	ldir
2:	ld	hl, cmdbuf + 2	; show it
	ld	a, (cmdbuf + 1)
	ld	b, a
	inc	b
	jr	4f
3:	ld	a, (hl)
	push	hl
	push	bc
	call	putc
	pop	bc
	pop	hl
	inc	hl
4:	djnz	3b
	or	a
	ret
sub_delete:
	call	open_sub
	ld	de, sub_fcb
	ld	c, 19
	call	BDOS
sub_end:
	xor	a
	ld	(submit), a
	scf
	ret

; ---- Commands ----

execute:
	ld	hl, 0
	ld	(bad_drive), hl
	ld	hl, cmdbuf + 2
	ld	de, cmd_fcb
	call	parse
	ld	(tail), hl
	ld	de, FCB1
	call	parse
	ld	de, FCB2
	call	parse
	ld	hl, (bad_drive)
	ld	a, h
	or	l
	jp	nz, word_error
	xor	a
	ld	(FCB1 + 32), a
	ld	a, (cmd_fcb + 1)
	cp	' '
	jr	nz, 2f
	ld	a, (cmd_fcb)	; "d:" alone changes the drive
	or	a
	ret	z
	dec	a
	ld	e, a
	ld	c, 14
	push	de
	call	BDOS
	pop	de
	ld	a, (CDISK)
	and	0xf0
	or	e
	ld	(CDISK), a
	ret
2:	ld	a, (cmd_fcb)
	or	a
	jr	nz, transient
	ld	a, (cmd_fcb + 5)	; built-in names have at most 4 letters
	cp	' '
	jr	nz, transient
	ld	a, (cmd_fcb + 9)
	cp	' '
	jr	nz, transient
	ld	hl, builtins
3:	ld	a, (hl)
	or	a
	jr	z, transient
	ld	de, cmd_fcb + 1
	ld	b, 4
	push	hl
4:	ld	a, (de)
	cp	(hl)
	jr	nz, 5f
	inc	hl
	inc	de
	djnz	4b
	ld	a, (hl)
	inc	hl
	ld	h, (hl)
	ld	l, a
	pop	de
	jp	(hl)
5:	pop	hl
	ld	de, 6
	add	hl, de
	jr	3b

builtins:
	.ascii	"DIR "
	.dw	cmd_dir
	.ascii	"ERA "
	.dw	cmd_era
	.ascii	"TYPE"
	.dw	cmd_type
	.ascii	"SAVE"
	.dw	cmd_save
	.ascii	"REN "
	.dw	cmd_ren
	.ascii	"USER"
	.dw	cmd_user
	.db	0

; A transient program: NAME.COM from the disk to 0100, then called.
transient:
	ld	a, (cmd_fcb + 9)
	cp	' '
	jr	z, 1f
	ld	hl, cmd_fcb + 9
	ld	de, com
	ld	b, 3
2:	ld	a, (de)
	cp	(hl)
	jp	nz, error
	inc	hl
	inc	de
	djnz	2b
1:	ld	hl, com
	ld	de, cmd_fcb + 9
	ld	bc, 3
	ldir
	xor	a
	ld	(cmd_fcb + 32), a
	ld	de, cmd_fcb
	ld	c, 15
	call	BDOS
	inc	a
	jp	z, error
	ld	hl, TPA
3:	ld	a, h		; the TPA is full: a further record may only be
	cp	SYS_BASE >> 8	; the end, so it goes to TBUFF, never over us
	jr	c, 7f
	ld	hl, TBUFF
7:	push	hl
	ex	de, hl
	ld	c, 26
	call	BDOS
	ld	de, cmd_fcb
	ld	c, 20
	call	BDOS
	pop	hl
	or	a
	jr	nz, 4f
	ld	a, h
	or	a
	jr	z, 8f
	ld	de, 128
	add	hl, de
	jr	3b
8:	call	reset_dma
	ld	de, msg_bad_load
	jp	print
4:	ld	hl, (tail)	; the command tail, with its leading blank
	ld	de, TBUFF + 1
	ld	b, 0
5:	ld	a, (hl)
	ld	(de), a
	or	a
	jr	z, 6f
	inc	hl
	inc	de
	inc	b
	jr	5b
6:	ld	a, b
	ld	(TBUFF), a
	ld	de, TBUFF
	ld	c, 26
	call	BDOS
	call	TPA
	ld	sp, ccp_stack	; the program returned
	ld	de, TBUFF
	ld	c, 26
	call	BDOS
	jp	prompt

; DIR [afn]: the files that match, four to a line, system files hidden.
; (Ctrl-S pauses a long listing, as it pauses all output, so keys typed
; ahead are never swallowed.)
cmd_dir:
	ld	a, (FCB1 + 1)
	cp	' '
	jr	nz, 1f
	ld	hl, FCB1 + 1
	ld	b, 11
2:	ld	(hl), '?'
	inc	hl
	djnz	2b
1:	xor	a
	ld	(count), a
	ld	de, FCB1
	ld	c, 17
	call	BDOS
3:	inc	a
	jr	z, 9f
	dec	a
	rrca			; the entry: TBUFF + 32 * A
	rrca
	rrca
	add	a, TBUFF
	ld	l, a
	ld	h, 0
	push	hl
	ld	de, 10
	add	hl, de
	bit	7, (hl)
	pop	hl
	jr	nz, 8f
	ld	a, (count)
	and	3
	jr	nz, 4f
	push	hl
	ld	a, (count)
	or	a
	call	nz, crlf
	ld	a, (FCB1)
	or	a
	jr	nz, 5f
	ld	a, (CDISK)
	and	0x0f
	inc	a
5:	add	a, 'A' - 1
	call	putc
	ld	a, ':'
	call	putc
	pop	hl
	jr	6f
4:	push	hl
	ld	de, msg_sep
	ld	c, 9
	call	BDOS
	pop	hl
6:	ld	a, ' '
	push	hl
	call	putc
	pop	hl
	inc	hl
	ld	b, 8
	call	putn
	ld	a, ' '
	push	hl
	call	putc
	pop	hl
	ld	b, 3
	call	putn
	ld	hl, count
	inc	(hl)
8:	ld	de, FCB1
	ld	c, 18
	call	BDOS
	jr	3b
9:	ld	a, (count)
	or	a
	ret	nz
no_file:
	ld	de, msg_no_file
	jp	print

; putn: B characters from HL, without attribute bits.
putn:
	ld	a, (hl)
	and	0x7f
	push	hl
	push	bc
	call	putc
	pop	bc
	pop	hl
	inc	hl
	djnz	putn
	ret

; ERA afn: *.* only after a Y.
cmd_era:
	ld	a, (FCB1 + 1)
	cp	' '
	jp	z, error
	ld	hl, FCB1 + 1
	ld	b, 11
1:	ld	a, (hl)
	cp	'?'
	jr	nz, 2f
	inc	hl
	djnz	1b
	ld	de, msg_all
	call	print
	ld	de, answer
	ld	c, 10
	call	BDOS
	ld	a, (answer + 1)
	or	a
	ret	z
	ld	a, (answer + 2)
	call	upper
	cp	'Y'
	ret	nz
2:	ld	de, FCB1
	ld	c, 19
	call	BDOS
	inc	a
	ret	nz
	jr	no_file

; unambiguous: NZ (and the error shown) when FCB1 names no single file.
unambiguous:
	ld	a, (FCB1 + 1)
	cp	' '
	jr	z, 2f
	ld	hl, FCB1 + 1
	ld	b, 11
1:	ld	a, (hl)
	cp	'?'
	jr	z, 2f
	inc	hl
	djnz	1b
	xor	a
	ret
2:	call	error
	or	0xff
	ret

; TYPE ufn: the text up to its end or a Ctrl-Z; a key stops it.
cmd_type:
	call	unambiguous
	ret	nz
	ld	de, FCB1
	ld	c, 15
	call	BDOS
	inc	a
	jp	z, no_file
1:	ld	de, TBUFF
	ld	c, 26
	call	BDOS
	ld	de, FCB1
	ld	c, 20
	call	BDOS
	or	a
	ret	nz
	ld	hl, TBUFF
	ld	b, 128
2:	ld	a, (hl)
	cp	0x1a
	ret	z
	push	hl
	push	bc
	call	putc
	pop	bc
	pop	hl
	inc	hl
	djnz	2b
	jr	1b

; SAVE n ufn: n pages of 256 bytes from 0100 into the file.
cmd_save:
	call	number
	ret	c
	push	af
	ld	hl, FCB2
	ld	de, FCB1
	ld	bc, 16
	ldir
	xor	a
	ld	(FCB1 + 32), a
	call	unambiguous
	pop	bc
	ret	nz
	push	bc
	ld	de, FCB1
	ld	c, 19
	call	BDOS
	ld	de, FCB1
	ld	c, 22
	call	BDOS
	pop	bc
	inc	a
	jr	z, no_space
	ld	hl, TPA
	inc	b		; B pages of 2 records (B = 0: none)
	jr	4f
1:	call	save_record
	call	z, save_record
	jr	nz, 2f
4:	djnz	1b
	ld	de, FCB1
	ld	c, 16
	call	BDOS
	inc	a
	jr	z, no_space
	jr	reset_dma
2:	ld	de, FCB1	; keep what was written, then complain
	ld	c, 16
	call	BDOS
no_space:
	call	reset_dma
	ld	de, msg_no_space
	jp	print
reset_dma:
	ld	de, TBUFF
	ld	c, 26
	jp	BDOS

; save_record: the record at HL written to FCB1; HL moves on by 128. NZ when
; the write failed. B is kept.
save_record:
	push	bc
	push	hl
	ex	de, hl
	ld	c, 26
	call	BDOS
	ld	de, FCB1
	ld	c, 21
	call	BDOS
	pop	hl
	pop	bc
	ld	de, 128
	add	hl, de
	or	a
	ret

; number: FCB1's name as a decimal number up to 255 in A; carry (and the
; error shown) when it is none.
number:
	ld	hl, FCB1 + 1
	ld	a, (hl)
	cp	' '
	jr	z, 3f
	ld	c, 0
	ld	b, 8
1:	ld	a, (hl)
	cp	' '
	jr	z, 2f
	sub	'0'
	cp	10
	jr	nc, 3f
	ld	e, a
	ld	a, c
	cp	26
	jr	nc, 3f
	add	a, a		; C * 10 + digit
	ld	d, a
	add	a, a
	add	a, a
	add	a, d
	jr	c, 3f
	add	a, e
	jr	c, 3f
	ld	c, a
	inc	hl
	djnz	1b
2:	ld	a, c
	or	a
	ret
3:	call	error
	scf
	ret

; REN new=old.
cmd_ren:
	call	unambiguous
	ret	nz
	ld	hl, FCB2	; the old name must be one file too
	ld	de, ren_fcb
	ld	bc, 16
	ldir
	ld	hl, FCB1
	ld	bc, 16
	ldir
	ld	hl, FCB2
	ld	de, FCB1
	ld	bc, 16
	ldir
	call	unambiguous
	ret	nz
	ld	a, (ren_fcb)	; one drive for both names
	ld	b, a
	ld	a, (ren_fcb + 16)
	or	a
	jr	z, 1f
	ld	c, a
	ld	a, b
	or	a
	ld	a, c
	jr	z, 2f
	cp	b
	jp	nz, error
	jr	2f
1:	ld	a, b
2:	ld	(ren_fcb), a
	ld	(ren_fcb + 16), a
	ld	hl, ren_fcb + 16	; a file of the new name already?
	ld	de, FCB1
	ld	bc, 16
	ldir
	ld	de, FCB1
	ld	c, 17
	call	BDOS
	inc	a
	jr	z, 3f
	ld	de, msg_exists
	jp	print
3:	ld	de, ren_fcb
	ld	c, 23
	call	BDOS
	inc	a
	ret	nz
	jp	no_file

; USER n: 0 to 15.
cmd_user:
	call	number
	ret	c
	cp	16
	jp	nc, error
	ld	e, a
	rlca
	rlca
	rlca
	rlca
	ld	b, a
	ld	a, (CDISK)
	and	0x0f
	or	b
	ld	(CDISK), a
	ld	c, 32
	jp	BDOS

; error: the command name and a question mark.
error:
	ld	hl, cmd_fcb + 1
	ld	b, 8
1:	ld	a, (hl)
	cp	' '
	jr	z, 2f
	push	hl
	push	bc
	call	putc
	pop	bc
	pop	hl
	inc	hl
	djnz	1b
2:	ld	a, '?'
	jp	putc

; word_error: the word at HL as typed and a question mark.
word_error:
	ld	a, (hl)
	cp	' ' + 1
	jr	c, 2b
	cp	'='
	jr	z, 2b
	push	hl
	call	putc
	pop	hl
	inc	hl
	jr	word_error

; ---- Parsing ----

; parse: a file name at HL into the 16 bytes of the FCB at DE ("d:" for
; the drive, * for the rest of a field as ?). HL stops at the delimiter
; after it; one = or _ before it (as in REN new=old) is passed over. A
; drive letter outside A-P leaves drive 0 and its word in bad_drive (the
; first such word only).
parse:
	push	de
	xor	a
	ld	(de), a
	inc	de
	ld	b, 11
	ld	a, ' '
1:	ld	(de), a
	inc	de
	djnz	1b
	ld	b, 4
	xor	a
2:	ld	(de), a
	inc	de
	djnz	2b
	pop	de
	call	skip_blanks
	ld	a, (hl)
	cp	'='
	jr	z, 3f
	cp	'_'
	jr	nz, 4f
3:	inc	hl
	ld	a, (hl)
	cp	':'
	jr	nz, 31f
	dec	hl		; "_:" names a drive (a bad one)
	jr	4f
31:	call	skip_blanks
4:	ld	a, (hl)
	or	a
	ret	z
	inc	hl
	ld	a, (hl)
	dec	hl
	cp	':'
	jr	nz, 5f
	ld	a, (hl)
	sub	'A' - 1
	jr	z, 6f
	cp	16 + 1
	jr	c, 7f
6:	push	de
	ld	de, (bad_drive)
	ld	a, d
	or	e
	jr	nz, 61f
	ld	(bad_drive), hl
61:	pop	de
	xor	a
7:	ld	(de), a
	inc	hl
	inc	hl
5:	inc	de
	ld	b, 8
	call	field
	ld	a, (hl)
	cp	'.'
	ret	nz
	inc	hl
	ld	b, 3
; field: up to B characters to DE, which moves on by B.
field:
	ld	a, (hl)
	call	is_delim
	jr	z, 4f
	inc	hl
	cp	'*'
	jr	nz, 2f
1:	ld	a, '?'
	ld	(de), a
	inc	de
	djnz	1b
	jr	3f
2:	ld	(de), a
	inc	de
	djnz	field
3:	ld	a, (hl)		; a longer name is cut
	call	is_delim
	ret	z
	inc	hl
	jr	3b
4:	inc	de
	djnz	4b
	ret

skip_blanks:
	ld	a, (hl)
	cp	' '
	jr	z, 1f
	cp	0x09
	ret	nz
1:	inc	hl
	jr	skip_blanks

; is_delim: Z for the characters that end a name.
is_delim:
	push	hl
	push	bc
	ld	hl, delimiters
	ld	bc, delimiters_end - delimiters
	cpir
	pop	bc
	pop	hl
	ret	z
	cp	' '		; control characters end it too
	jr	nc, 1f
	cp	a
	ret
1:	or	a		; NZ: A is not 0 here
	ret
delimiters:
	.ascii	" =_.:;<>,"
	.db	0
delimiters_end:

; ---- Output ----

crlf:
	ld	a, 0x0d
	call	putc
	ld	a, 0x0a
putc:
	ld	e, a
	ld	c, 2
	jp	BDOS

print:
	ld	c, 9
	jp	BDOS

msg_no_file:	.ascii	"NO FILE$"
msg_no_space:	.ascii	"NO SPACE$"
msg_exists:	.ascii	"FILE EXISTS$"
msg_all:	.ascii	"ALL (Y/N)?$"
msg_bad_load:	.ascii	"BAD LOAD$"
msg_sep:	.ascii	" :$"
com:		.ascii	"COM"
sub_name:	.db	1
		.ascii	"$$$     SUB"

submit:		.db	0
count:		.db	0
tail:		.dw	0
bad_drive:	.dw	0
cmdbuf:		.db	127, 0
		.ds	128
answer:		.db	4, 0
		.ds	4
cmd_fcb:	.ds	36
sub_fcb:	.ds	36
ren_fcb:	.ds	32
		.ds	64
ccp_stack:
