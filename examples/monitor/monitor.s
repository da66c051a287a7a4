; Kestrel boot monitor: the ROM a new machine starts with.
;
; It runs from the boot ROM at 0000 and keeps its vector table, variables,
; line buffer and stack in the common area at F000-FFFF (the ROM hides the
; lowest RAM from reads, so nothing of ours may live there). Serial channel 0
; talks to the terminal at 9600 8N1; PRT0 interrupts 100 times a second and
; drives a tick counter. Numbers typed and shown are hexadecimal.
;
; Commands (one letter, then arguments separated by spaces or commas):
;   D [from [to]]    dump memory (256 bytes, or up to `to`; D alone goes on)
;   E addr [bb ...]  edit memory: write the bytes given, or step through it
;   F from to bb     fill memory
;   M from to dest   move memory (overlapping ranges are fine)
;   G addr           call a program; its RET comes back here
;   L                load Intel HEX typed or pasted into the terminal
;   I port           read an I/O port
;   O port bb        write an I/O port
;   T                tick counter, live until a key is pressed
;   X                MMU mapping (CBAR, BBR, CBR)
;   B                boot: load track 0 sector 1 of drive 0 to 8000, call it
;   ? or H           help
; ESC or Ctrl-C cancels a line, a long dump, a HEX load or a boot.

; On-chip registers (the block at ports 00-3F).
	.equ	CNTLA0, 0x00
	.equ	CNTLB0, 0x02
	.equ	STAT0, 0x04
	.equ	TDR0, 0x06
	.equ	RDR0, 0x08
	.equ	TMDR0L, 0x0c
	.equ	TMDR0H, 0x0d
	.equ	RLDR0L, 0x0e
	.equ	RLDR0H, 0x0f
	.equ	TCR, 0x10
	.equ	DSTAT, 0x30
	.equ	DCNTL, 0x32
	.equ	IL, 0x33
	.equ	ITC, 0x34
	.equ	CBR, 0x38
	.equ	BBR, 0x39
	.equ	CBAR, 0x3a
	.equ	ICR, 0x3f

; Floppy controller board.
	.equ	FDC_STATUS, 0x70	; read: status, write: command
	.equ	FDC_TRACK, 0x71
	.equ	FDC_SECTOR, 0x72
	.equ	FDC_DATA, 0x73
	.equ	FDC_AUX, 0x74		; bit 0 INTRQ, bit 1 DRQ
	.equ	FDC_DRIVE, 0x78		; bit 0 reset, bit 3 select drive 0

; Serial channel 0: receiver and transmitter on, 8 data bits, no parity,
; 1 stop bit; 18.432 MHz / (30 x 16 x 4) = 9600 baud.
	.equ	ASCI_MODE, 0x64
	.equ	ASCI_RATE, 0x22
; PRT0: 18.432 MHz / 20 / 9216 = 100 interrupts a second.
	.equ	TICK_RELOAD, 9216
	.equ	TIMEOUT_TICKS, 3000	; a boot gives up after 30 s

	.equ	BOOT_ADDRESS, 0x8000
	.equ	BOOT_KEYS, BOOT_ADDRESS + 0x4ff	; past the longest sector: count, keys

; RAM of the monitor, all in the common area.
	.equ	VECTORS, 0xf000		; I = F0, IL = 00
	.equ	ticks, 0xf020		; 4 bytes, binary
	.equ	centis, 0xf024		; 4 bytes, BCD hundredths of a second
	.equ	kbd_head, 0xf028	; type-ahead ring: next to take
	.equ	kbd_tail, 0xf029	; next free
	.equ	after_cr, 0xf02a	; the last line ended with CR
	.equ	dump_next, 0xf02c	; 2 bytes
	.equ	ram_kb, 0xf02e		; 2 bytes
	.equ	trap_at, 0xf030		; 2 bytes
	.equ	trapped, 0xf032
	.equ	hex_bytes, 0xf034	; 2 bytes
	.equ	hex_errors, 0xf036	; 2 bytes
	.equ	hex_low, 0xf038		; 2 bytes
	.equ	hex_high, 0xf03a	; 2 bytes
	.equ	edit_write, 0xf03c	; 0 = check the bytes only, 1 = write them
	.equ	deadline, 0xf03e	; 2 bytes, low word of ticks
	.equ	KBD_RING, 0xf040	; 16 bytes
	.equ	KBD_MASK, 0x0f
	.equ	LINE, 0xf100		; line buffer
	.equ	CMD_MAX, 72		; a command line stays on one screen row
	.equ	HEX_MAX, 530		; ":" and 2 x (5 + 255) digits, and room
	.equ	MONITOR_RAM, 0xf000	; HEX records may not load from here up
	.equ	STACK_TOP, 0x0000	; the first push goes to FFFF
	.equ	RETURN_SLOT, 0xfffe	; a called program's return address

	.equ	BS, 0x08
	.equ	LF, 0x0a
	.equ	FF, 0x0c
	.equ	CR, 0x0d
	.equ	ESC, 0x1b
	.equ	CTRL_C, 0x03
	.equ	DEL, 0x7f

	.org	0
reset:
	di
	jp	init

; Restart instructions land on a fresh start rather than in the middle of
; the code.
	.org	0x08
	jp	init
	.org	0x10
	jp	init
	.org	0x18
	jp	init
	.org	0x20
	jp	init
	.org	0x28
	jp	init
	.org	0x30
	jp	init
	.org	0x38
	jp	init

	.org	0x40
init:
	; A program may have moved the on-chip registers: put them back at 00.
	; (At C0 their ICR shares port FF with the ROM switch; that case is lost.)
	xor	a
	out0	(0x7f), a
	out0	(0xbf), a
	out0	(ICR), a
	; A TRAP (undefined opcode) also starts here, with the address after the
	; opcode byte on the program's stack: keep it before the stack moves.
	ld	b, 0
	in0	a, (ITC)
	bit	7, a
	jr	z, 1f
	pop	hl
	dec	hl
	and	0x07		; TRAP cleared, INT enables kept
	out0	(ITC), a
	inc	b
1:	xor	a		; the reset mapping: all of 64 KB is physical 0-FFFF
	out0	(BBR), a
	out0	(CBR), a
	ld	a, 0xf0
	out0	(CBAR), a
	ld	sp, STACK_TOP
	push	hl
	push	bc
	xor	a
	out0	(DCNTL), a	; no wait states: the board's memory keeps up
	out0	(DSTAT), a	; both DMA channels stopped
	out0	(TCR), a	; both timers stopped
	ld	hl, ticks	; clear the variables from ticks to the ring
	ld	b, KBD_RING - ticks
2:	ld	(hl), a
	inc	hl
	djnz	2b
	pop	af		; A: the TRAP flag (from B)
	ld	(trapped), a
	pop	hl
	ld	(trap_at), hl
	call	size_ram
	call	setup

	ld	a, (trapped)	; after a TRAP the screen stays as it was
	or	a
	ld	a, FF
	jr	z, 3f
	ld	a, LF
3:	call	putc
	call	print_inline
	.asciz	"\rKestrel Z180 Monitor 1.0\r\nRAM "
	ld	hl, (ram_kb)
	call	print_dec
	call	print_inline
	.asciz	" KB. Type ? for help.\r\n"
	ld	a, (trapped)
	or	a
	jr	z, main
	call	print_inline
	.asciz	"TRAP: undefined opcode at "
	ld	hl, (trap_at)
	call	print_hex16
	call	crlf

; The command loop.
main:
	ld	sp, STACK_TOP
	call	print_inline
	.asciz	"> "
	ld	hl, LINE
	ld	de, CMD_MAX
	call	getline
	jr	c, main
	call	skip
	or	a
	jr	z, main
	call	upper
	inc	hl
	ld	c, a
	ld	de, commands
1:	ld	a, (de)
	or	a
	jr	z, unknown
	inc	de
	cp	c
	jr	z, 2f
	inc	de
	inc	de
	jr	1b
2:	ex	de, hl
	ld	c, (hl)
	inc	hl
	ld	b, (hl)
	ex	de, hl		; HL: the rest of the line
	ld	de, main
	push	de
	push	bc
	ret			; to the command, which returns to main

unknown:
	call	print_inline
	.asciz	"Unknown command - type ? for help\r\n"
	jr	main

commands:
	.ascii	"D"
	.dw	cmd_dump
	.ascii	"E"
	.dw	cmd_edit
	.ascii	"F"
	.dw	cmd_fill
	.ascii	"M"
	.dw	cmd_move
	.ascii	"G"
	.dw	cmd_go
	.ascii	"L"
	.dw	cmd_load
	.ascii	"I"
	.dw	cmd_in
	.ascii	"O"
	.dw	cmd_out
	.ascii	"T"
	.dw	cmd_ticks
	.ascii	"X"
	.dw	cmd_mmu
	.ascii	"B"
	.dw	cmd_boot
	.ascii	"?"
	.dw	cmd_help
	.ascii	"H"
	.dw	cmd_help
	.db	0

; Error exits: from any depth, back to the command loop.
err_syntax:
	call	print_inline
	.asciz	"Syntax error - type ? for help\r\n"
	jp	main
err_range:
	call	print_inline
	.asciz	"Error: end before start\r\n"
	jp	main
err_byte:
	call	print_inline
	.asciz	"Error: not a byte (00-FF)\r\n"
	jp	main

cmd_help:
	call	need_end
	call	print_inline
	.ascii	"Commands (numbers in hex):\r\n"
	.ascii	"  D [from [to]]    dump memory\r\n"
	.ascii	"  E addr [bb ...]  edit memory (Enter keeps, - back, . ends)\r\n"
	.ascii	"  F from to bb     fill memory\r\n"
	.ascii	"  M from to dest   move memory\r\n"
	.ascii	"  G addr           go: call a program, RET returns\r\n"
	.ascii	"  L                load Intel HEX\r\n"
	.ascii	"  I port           read a port\r\n"
	.ascii	"  O port bb        write a port\r\n"
	.ascii	"  T                tick counter (a key stops)\r\n"
	.ascii	"  X                MMU mapping\r\n"
	.ascii	"  B                boot from drive 0\r\n"
	.ascii	"  ? or H           this help\r\n"
	.asciz	"ESC cancels. The monitor uses F000-FFFF.\r\n"
	ret

; D [from [to]]
cmd_dump:
	call	get_num
	jr	nc, 1f
	ld	de, (dump_next)	; D alone goes on where the last dump ended
1:	push	de
	call	get_num
	jr	nc, 2f
	pop	de		; no end: 256 bytes, but not past FFFF
	push	de
	push	hl
	ld	hl, 0x00ff
	add	hl, de
	ex	de, hl
	pop	hl
	jr	nc, 2f
	ld	de, 0xffff
2:	call	need_end
	pop	hl		; HL from, DE to
	ex	de, hl
	or	a
	sbc	hl, de		; HL = to - from = bytes - 1
	jp	c, err_range
	ld	b, h
	ld	c, l
	ex	de, hl		; HL from, BC bytes - 1
3:	ld	a, b		; at least 16 bytes more after this line?
	or	a
	jr	nz, 4f
	ld	a, c
	cp	16
	jr	nc, 4f
	inc	a		; the last line: C + 1 bytes
	call	dump_line
	jr	5f
4:	ld	a, 16
	call	dump_line
	push	hl
	ld	hl, -16
	add	hl, bc
	ld	b, h
	ld	c, l
	pop	hl
	call	check_break
	jr	nc, 3b
5:	ld	(dump_next), hl
	ret

; One dump line of A (1-16) bytes from HL; HL moves past them.
dump_line:
	push	bc
	push	de
	ld	e, a
	ld	c, a
	call	print_hex16
	call	print_inline
	.asciz	"  "
	push	hl
	ld	b, 16
1:	ld	a, c		; bytes still to show on this line?
	or	a
	jr	z, 2f
	dec	c
	ld	a, (hl)
	inc	hl
	call	print_hex8
	call	space
	jr	3f
2:	call	print_inline
	.asciz	"   "
3:	djnz	1b
	call	space
	pop	hl
	ld	b, e
4:	ld	a, (hl)
	inc	hl
	cp	0x20
	jr	c, 5f
	cp	0x7f
	jr	c, 6f
5:	ld	a, '.'
6:	call	putc
	djnz	4b
	call	crlf
	pop	de
	pop	bc
	ret

; E addr [bb ...]: with bytes, write them all (or none when one is bad);
; without, show each address and take a new value, Enter to keep it,
; - to go back, . or ESC to end.
cmd_edit:
	call	need_num
	call	skip
	or	a
	jr	z, edit_steps
	push	hl
	push	de
	xor	a
	call	edit_bytes	; check them all first
	pop	de
	pop	hl
	ld	a, 1		; then write them
edit_bytes:
	ld	(edit_write), a
1:	push	de
	call	get_num
	ld	a, d
	pop	bc		; BC: the address
	jp	c, need_end	; no more bytes, and nothing else either
	or	a
	jp	nz, err_byte
	ld	a, (edit_write)
	or	a
	jr	z, 2f
	ld	a, e
	ld	(bc), a
2:	inc	bc
	ld	d, b
	ld	e, c
	jr	1b

edit_steps:
	ex	de, hl		; HL: the address
1:	call	print_hex16
	call	space
	ld	a, (hl)
	call	print_hex8
	call	space
	push	hl
	ld	hl, LINE
	ld	de, CMD_MAX
	call	getline
	pop	de		; DE: the address
	ret	c
	call	skip
	or	a
	jr	z, 3f		; Enter keeps the byte
	cp	'.'
	ret	z
	cp	'-'
	jr	z, 2f
	push	de
	call	line_byte
	pop	hl
	jr	c, 5f
	ld	(hl), a
	cp	(hl)		; ROM on top, or no RAM at this address
	jr	z, 4f
	call	print_inline
	.asciz	"Reads back "
	ld	a, (hl)
	call	print_hex8
	call	print_inline
	.asciz	" (ROM or no RAM here)\r\n"
4:	inc	hl
	jr	1b
2:	ex	de, hl
	dec	hl
	jr	1b
3:	ex	de, hl
	inc	hl
	jr	1b
5:	call	print_inline
	.asciz	"Type 00-FF, Enter to keep, - back, . to end\r\n"
	jp	1b

; line_byte: one or two hex digits at HL and nothing after them: A, or
; carry when the line holds anything else.
line_byte:
	ld	a, (hl)
	call	hexval
	ret	c
	ld	e, a
	inc	hl
	ld	a, (hl)
	call	hexval
	jr	c, 1f
	ld	d, a
	ld	a, e
	add	a, a
	add	a, a
	add	a, a
	add	a, a
	or	d
	ld	e, a
	inc	hl
1:	call	skip
	or	a
	scf
	ret	nz
	ld	a, e
	or	a
	ret

; F from to bb
cmd_fill:
	call	get_range	; HL from, BC bytes - 1, DE: the line
	push	hl
	push	bc
	ex	de, hl
	call	check_writable
	call	need_num
	ld	a, d
	or	a
	jp	nz, err_byte
	call	need_end
	ld	a, e
	pop	bc
	pop	hl
1:	ld	(hl), a
	inc	hl
	ld	e, a
	ld	a, b
	or	c
	ret	z
	dec	bc
	ld	a, e
	jr	1b

; M from to dest
cmd_move:
	call	get_range	; HL from, BC bytes - 1, DE: the line
	push	hl
	push	bc
	ex	de, hl
	call	need_num
	call	need_end
	pop	bc
	call	check_writable
	pop	hl		; HL from, DE dest, BC bytes - 1
	inc	bc		; 0 means 65536 to LDIR, which fits
	push	hl
	or	a
	sbc	hl, de
	pop	hl
	jr	c, 1f		; the destination lies above: copy from the end
	ldir
	ret
1:	dec	bc
	add	hl, bc
	ex	de, hl
	add	hl, bc
	ex	de, hl
	inc	bc
	lddr
	ret

; Reads "from to" from the line at HL: HL from, BC to - from, DE the line.
get_range:
	call	need_num
	push	de
	call	need_num
	ex	(sp), hl	; HL from, the line on the stack
	ex	de, hl
	or	a
	sbc	hl, de		; to - from
	jp	c, err_range
	ld	b, h
	ld	c, l
	ex	de, hl
	pop	de
	ret

; check_writable: DE first address, BC bytes - 1: back to the command loop
; with an error when the range reaches the monitor's own RAM.
check_writable:
	push	hl
	ld	h, d
	ld	l, e
	add	hl, bc
	jr	c, 1f		; past FFFF
	push	de
	ld	de, MONITOR_RAM
	or	a
	sbc	hl, de
	pop	de
	jr	nc, 1f
	pop	hl
	ret
1:	call	print_inline
	.asciz	"Error: F000-FFFF belongs to the monitor\r\n"
	jp	main

; G addr: the program starts with interrupts off and the tick stopped; a
; RET comes back to the monitor, which sets its machine up again.
cmd_go:
	call	need_num
	call	need_end
	ex	de, hl
run_program:
	di
	xor	a
	out0	(TCR), a
	ld	de, warm
	ld	(RETURN_SLOT), de	; the program returns to warm
	ld	sp, RETURN_SLOT
	jp	(hl)
warm:
	ld	sp, STACK_TOP
	call	setup
	call	crlf
	jp	main

; I port
cmd_in:
	call	need_num
	call	need_end
	ld	b, d
	ld	c, e
	in	a, (c)
	push	af
	call	print_inline
	.asciz	"Port "
	ex	de, hl
	call	print_hex16
	call	print_inline
	.asciz	": "
	pop	af
	call	print_hex8
	jp	crlf

; O port bb
cmd_out:
	call	need_num
	push	de
	call	need_num
	call	need_end
	ld	a, d
	or	a
	jp	nz, err_byte
	ld	a, e
	pop	bc
	out	(c), a
	ret

; T: the tick counter, shown live until a key is pressed.
cmd_ticks:
	call	need_end
1:	call	print_inline
	.asciz	"\rTicks "
	di			; one consistent copy of both counters
	ld	hl, (ticks)
	ld	de, (ticks + 2)
	ld	bc, (centis)
	exx
	ld	hl, (centis + 2)
	ei
	push	hl
	exx
	push	bc
	ex	de, hl
	call	print_hex16
	ex	de, hl
	call	print_hex16
	call	print_inline
	.asciz	"  time "
	pop	bc
	pop	hl
	ld	a, h
	call	print_hex8
	ld	a, l
	call	print_hex8
	ld	a, b
	call	print_hex8
	ld	a, '.'
	call	putc
	ld	a, c
	call	print_hex8
	call	print_inline
	.asciz	" s"
	ld	a, (ticks)
	ld	c, a
2:	call	key_ready
	jr	nz, 3f
	ld	a, (ticks)
	cp	c
	jr	z, 2b
	jr	1b
3:	call	getc		; the key only stops the display
	jp	crlf

; X: the MMU mapping. Pages of 4 KB below BA are common area 0 (physical =
; logical); from BA to below CA the bank area adds BBR pages; from CA (or
; BA, when CA is not above it) the common area 1 adds CBR pages.
cmd_mmu:
	call	need_end
	call	print_inline
	.asciz	"CBAR="
	in0	a, (CBAR)
	ld	c, a
	call	print_hex8
	call	print_inline
	.asciz	" (CA="
	ld	a, c
	rrca
	rrca
	rrca
	rrca
	call	print_nibble
	call	print_inline
	.asciz	" BA="
	ld	a, c
	call	print_nibble
	call	print_inline
	.asciz	")  BBR="
	in0	a, (BBR)
	call	print_hex8
	call	print_inline
	.asciz	"  CBR="
	in0	a, (CBR)
	call	print_hex8
	call	print_inline
	.asciz	"\r\nCommon 0  "
	ld	a, c
	and	0x0f
	ld	e, a		; E: BA
	ld	a, c
	rrca
	rrca
	rrca
	rrca
	and	0x0f
	ld	d, a		; D: CA
	ld	a, e
	or	a
	jr	z, 1f
	ld	h, 0		; pages 0 to BA - 1, unmoved
	ld	l, e
	ld	b, 0
	call	print_area
	jr	2f
1:	call	print_none
2:	call	print_inline
	.asciz	"Bank      "
	ld	a, e
	cp	d
	jr	nc, 3f		; no bank area unless CA > BA
	ld	h, e
	ld	l, d
	in0	b, (BBR)
	call	print_area_base
	call	print_inline
	.asciz	"  (+BBR)\r\n"
	jr	4f
3:	call	print_none
4:	call	print_inline
	.asciz	"Common 1  "
	ld	h, d		; from the larger of CA and BA
	ld	a, e
	cp	d
	jr	c, 5f
	ld	h, e
5:	ld	l, 16
	in0	b, (CBR)
	call	print_area_base
	call	print_inline
	.asciz	"  (+CBR)\r\n"
	ret

print_none:
	call	print_inline
	.asciz	"none\r\n"
	ret

; Pages H to L - 1, moved by B pages: "LLLL-LLLL -> PPPPP-PPPPP".
print_area:
	call	print_area_base
	jp	crlf
print_area_base:
	ld	a, h
	call	print_nibble
	call	print_inline
	.asciz	"000-"
	ld	a, l
	dec	a
	call	print_nibble
	call	print_inline
	.asciz	"FFF -> "
	ld	a, h
	add	a, b
	call	print_hex8
	call	print_inline
	.asciz	"000-"
	ld	a, l
	dec	a
	add	a, b
	call	print_hex8
	call	print_inline
	.asciz	"FFF"
	ret

; L: Intel HEX, one record a line (typed lines can be corrected with
; backspace). A record is written only when its length and checksum are
; right; bad records are reported and counted, the load goes on. Type 01
; ends it; 03 and 05 (start address) are ignored; 02 and 04 only with 0.
cmd_load:
	call	need_end
	call	print_inline
	.asciz	"Send Intel HEX records; ESC cancels.\r\n"
	ld	hl, 0
	ld	(hex_bytes), hl
	ld	(hex_errors), hl
	ld	(hex_high), hl
	dec	hl
	ld	(hex_low), hl
load_line:
	ld	hl, LINE
	ld	de, HEX_MAX
	call	getline
	jp	c, load_cancelled
	call	skip
	or	a
	jr	z, load_line
	cp	':'
	jp	nz, load_not_record
	inc	hl
	ld	de, LINE	; the bytes replace their digits in the buffer
1:	ld	a, (hl)
	or	a
	jr	z, 3f
	cp	' '
	jr	z, 2f
	call	hexval
	jp	c, load_bad_digit
	add	a, a
	add	a, a
	add	a, a
	add	a, a
	ld	b, a
	inc	hl
	ld	a, (hl)
	call	hexval
	jp	c, load_bad_digit
	or	b
	ld	(de), a
	inc	de
	inc	hl
	jr	1b
2:	call	skip		; trailing blanks only
	or	a
	jp	nz, load_bad_digit
3:	ex	de, hl		; HL: past the last byte
	ld	de, LINE
	or	a
	sbc	hl, de		; bytes decoded
	ld	a, (LINE)	; must be 5 more than the length field
	ld	e, a
	ld	d, 0
	push	hl
	ld	hl, 5
	add	hl, de
	ex	de, hl
	pop	hl
	or	a
	sbc	hl, de
	jp	nz, load_bad_length
	ld	hl, LINE	; the sum of all bytes must be 0
	ld	b, (hl)
	ld	a, (hl)
	inc	hl
	add	a, (hl)
	inc	hl
	add	a, (hl)
	inc	hl
	add	a, (hl)
	inc	hl
	inc	b
	jr	5f
4:	add	a, (hl)
	inc	hl
5:	djnz	4b
	ld	b, a		; the sum without the checksum byte
	add	a, (hl)
	jp	nz, load_bad_checksum
	ld	a, (LINE + 3)	; record type
	or	a
	jr	z, load_data
	dec	a
	jp	z, load_end
	dec	a
	jr	z, 6f		; 02 extended segment address
	dec	a
	jp	z, load_line	; 03 start address
	dec	a
	jr	z, 6f		; 04 extended linear address
	dec	a
	jp	z, load_line	; 05 start address
	jp	load_bad_type
6:	ld	hl, (LINE + 4)	; only addresses below 64 KB
	ld	a, h
	or	l
	jp	z, load_line
	call	print_inline
	.asciz	"Error: address above FFFF"
	jp	load_error

load_data:
	ld	a, (LINE)
	or	a
	jp	z, load_line
	ld	c, a
	ld	b, 0		; BC: the length
	ld	a, (LINE + 1)	; the address is big-endian
	ld	d, a
	ld	a, (LINE + 2)
	ld	e, a		; DE: the first address
	ld	hl, -1		; HL: the last address
	add	hl, bc
	add	hl, de
	jr	c, 1f		; past FFFF
	push	de
	ld	de, MONITOR_RAM
	or	a
	sbc	hl, de
	add	hl, de
	pop	de
	jr	c, 2f
1:	call	print_inline
	.asciz	"Error: F000-FFFF belongs to the monitor"
	jp	load_error
2:	push	de
	push	hl
	ld	de, (hex_high)
	or	a
	sbc	hl, de
	pop	hl
	jr	c, 3f
	ld	(hex_high), hl
3:	pop	de
	ld	hl, (hex_low)
	or	a
	sbc	hl, de
	jr	c, 4f
	ld	(hex_low), de
4:	ld	hl, (hex_bytes)
	add	hl, bc
	ld	(hex_bytes), hl
	ld	hl, LINE + 4
	ldir
	jp	load_line

load_not_record:
	call	print_inline
	.asciz	"Error: a record starts with ':'"
	jp	load_error
load_bad_digit:
	call	print_inline
	.asciz	"Error: bad hex digit"
	jr	load_error
load_bad_length:
	call	print_inline
	.asciz	"Error: length does not match"
	jr	load_error
load_bad_checksum:
	call	print_inline
	.asciz	"Error: checksum "
	ld	a, (hl)
	call	print_hex8
	call	print_inline
	.asciz	", expected "
	xor	a
	sub	b
	call	print_hex8
	jr	load_error
load_bad_type:
	call	print_inline
	.asciz	"Error: record type "
	ld	a, (LINE + 3)
	call	print_hex8
load_error:
	call	print_inline
	.asciz	" - record skipped\r\n"
	ld	hl, (hex_errors)
	inc	hl
	ld	(hex_errors), hl
	jp	load_line

load_cancelled:
	call	print_inline
	.asciz	"Load cancelled. "
load_end:
	ld	hl, (hex_bytes)
	call	print_dec
	call	print_inline
	.asciz	" bytes loaded"
	ld	a, h
	or	l
	jr	z, 1f
	call	print_inline
	.asciz	" at "
	ld	hl, (hex_low)
	call	print_hex16
	ld	a, '-'
	call	putc
	ld	hl, (hex_high)
	call	print_hex16
1:	ld	hl, (hex_errors)
	ld	a, h
	or	l
	jr	z, 2f
	call	print_inline
	.asciz	", "
	call	print_dec
	call	print_inline
	.asciz	" bad record"
	dec	hl
	ld	a, h
	or	l
	jr	z, 2f
	ld	a, 's'
	call	putc
2:	ld	a, '.'
	call	putc
	jp	crlf

; B: boot from drive 0. Selects the drive, restores it to track 0, reads
; track 0 sector 1 to 8000 by polling the auxiliary status, and calls it
; with BC at BOOT_KEYS: the keys typed while it waited (a count, then the
; keys) for a system it starts. They stay in the ring too, for the monitor
; when the boot sector returns.
cmd_boot:
	call	need_end
	call	print_inline
	.asciz	"Booting from drive 0 ...\r\n"
	in0	a, (FDC_AUX)	; the board keeps bits 2 and 4-7 at 0
	and	0xf4
	jr	z, 1f
	call	print_inline
	.asciz	"Error: no floppy controller"
	jp	boot_failed
1:	ld	a, 0x01		; controller reset, no drive
	out0	(FDC_DRIVE), a
	ld	a, 0x08		; select drive 0, side 0
	out0	(FDC_DRIVE), a
	xor	a		; Restore, motor on, 6 ms steps
	out0	(FDC_STATUS), a
	call	start_deadline
2:	call	boot_wait
	in0	a, (FDC_AUX)
	rrca			; INTRQ
	jr	nc, 2b
	in0	a, (FDC_STATUS)
	bit	4, a
	jr	z, 3f
	call	print_inline
	.asciz	"Error: drive 0 does not reach track 0"
	jp	boot_failed
3:	ld	a, 1
	out0	(FDC_SECTOR), a
	ld	a, 0x80		; Read Sector
	out0	(FDC_STATUS), a
	ld	hl, BOOT_ADDRESS
	ld	bc, 0		; bytes read
	call	start_deadline
4:	in0	a, (FDC_AUX)
	bit	1, a		; DRQ: a byte waits
	jr	z, 5f
	in0	a, (FDC_DATA)
	ld	(hl), a
	inc	hl
	inc	bc
	ld	a, b		; no sector is longer than 1 KB
	cp	0x04
	jr	c, 4b
	ld	bc, 0x0400
	dec	hl
	jr	4b
5:	rrca			; INTRQ: done
	jr	c, 6f
	in0	a, (FDC_STATUS)
	bit	2, a
	jp	nz, boot_lost
	call	boot_wait
	jr	4b
6:	in0	a, (FDC_STATUS)
	bit	4, a
	jp	nz, boot_no_record
	bit	3, a
	jp	nz, boot_crc
	bit	2, a
	jp	nz, boot_lost
	ld	a, b
	or	c
	jp	z, boot_nothing
	ld	hl, BOOT_ADDRESS	; all bytes alike: a blank disk
	ld	a, (hl)
	ld	d, b
	ld	e, c
7:	cpi
	jr	nz, 8f
	jp	pe, 7b
	call	print_inline
	.asciz	"Error: the boot sector is blank (not a boot disk)"
	jp	boot_failed
8:	ex	de, hl
	call	print_dec
	call	print_inline
	.asciz	" bytes loaded at 8000, starting.\r\n"
	ld	de, BOOT_KEYS + 1	; (E is 0 there: it counts the keys)
	ld	bc, (kbd_head)	; C: head, B: tail
	ld	h, KBD_RING >> 8
9:	ld	a, c
	cp	b
	jr	z, 10f
	or	KBD_RING & 0xff	; the ring is 16-byte aligned
	ld	l, a
	ld	a, (hl)
	ld	(de), a
	inc	de
	inc	c
	res	4, c
	jr	9b
10:	ld	a, e
	ld	(BOOT_KEYS), a
	ld	bc, BOOT_KEYS
	ld	hl, BOOT_ADDRESS
	jp	run_program

boot_no_record:
	call	print_inline
	.asciz	"Error: no disk in drive 0 (record not found)"
	jr	boot_failed
boot_crc:
	call	print_inline
	.asciz	"Error: the disk image cannot be read (CRC error)"
	jr	boot_failed
boot_lost:
	call	print_inline
	.asciz	"Error: lost data"
	jr	boot_failed
boot_nothing:
	call	print_inline
	.asciz	"Error: the sector had no data"
boot_failed:
	call	print_inline
	.asciz	". Boot failed.\r\n"
	ret

; Waiting on the drive: ESC gives up at once, the deadline after a while.
boot_wait:
	call	check_break
	jr	c, 1f
	push	hl
	ld	hl, (ticks)
	ld	de, (deadline)
	or	a
	sbc	hl, de
	pop	hl
	ret	m		; before the deadline (ticks wrap: compare signed)
	ld	a, 0xd0		; Force Interrupt: the controller stops
	out0	(FDC_STATUS), a
	pop	hl		; out of the caller
	call	print_inline
	.asciz	"Error: drive 0 does not answer (timeout)"
	jr	boot_failed
1:	ld	a, 0xd0
	out0	(FDC_STATUS), a
	pop	hl
	call	print_inline
	.asciz	"Boot cancelled.\r\n"
	ret

start_deadline:
	push	hl
	ld	hl, (ticks)
	ld	de, TIMEOUT_TICKS
	add	hl, de
	ld	(deadline), hl
	pop	hl
	ret

; ---- Machine set-up ----

; Interrupt vectors in RAM (I = F0, IL = 00), serial channel 0, PRT0 at
; 100 Hz, interrupts on. Also run when a program returns.
setup:
	di
	ld	a, VECTORS >> 8
	ld	i, a
	xor	a
	out0	(IL), a
	ld	hl, VECTORS
	ld	de, no_interrupt
	ld	b, 16
1:	ld	(hl), e
	inc	hl
	ld	(hl), d
	inc	hl
	djnz	1b
	ld	hl, tick
	ld	(VECTORS + 4), hl	; PRT0
	ld	a, ASCI_MODE
	out0	(CNTLA0), a
	ld	a, ASCI_RATE
	out0	(CNTLB0), a
	xor	a
	out0	(STAT0), a	; no serial interrupts: the monitor polls
	ld	a, TICK_RELOAD & 0xff
	out0	(TMDR0L), a
	out0	(RLDR0L), a
	ld	a, TICK_RELOAD >> 8
	out0	(TMDR0H), a
	out0	(RLDR0H), a
	ld	a, 0x11		; TIE0, TDE0
	out0	(TCR), a
	ei
	ret

tick:
	push	af
	push	hl
	in0	a, (TCR)	; reading TCR, then TMDR0L, clears TIF0
	in0	a, (TMDR0L)
	ld	hl, ticks
	inc	(hl)
	jr	nz, 1f
	inc	hl
	inc	(hl)
	jr	nz, 1f
	inc	hl
	inc	(hl)
	jr	nz, 1f
	inc	hl
	inc	(hl)
1:	ld	hl, centis
	ld	a, (hl)
	add	a, 1
	daa
	ld	(hl), a
	inc	hl
	ld	a, (hl)
	adc	a, 0
	daa
	ld	(hl), a
	inc	hl
	ld	a, (hl)
	adc	a, 0
	daa
	ld	(hl), a
	inc	hl
	ld	a, (hl)
	adc	a, 0
	daa
	ld	(hl), a
	pop	hl
	pop	af
no_interrupt:
	ei
	reti

; RAM size, by probing physical 18000, 28000, 48000 and 88000 through a
; bank window at logical 8000: each must keep a byte of its own without
; changing physical 8000 (partial decoding repeats the RAM). Interrupts
; are off. HL: KB found, stored in ram_kb.
size_ram:
	ld	a, 0xe8		; common 0 0000-7FFF, bank 8000-DFFF, common 1 E000-FFFF
	out0	(CBAR), a
	ld	hl, 64
	ld	d, 0x10		; BBR of physical 18000
1:	xor	a
	out0	(BBR), a
	ld	a, (0x8000)
	ld	e, a
	ld	a, 0x55
	ld	(0x8000), a
	out0	(BBR), d
	ld	a, (0x8000)
	push	af
	ld	a, 0xaa
	ld	(0x8000), a
	xor	a
	out0	(BBR), a
	ld	a, (0x8000)
	cp	0x55
	ld	a, e
	ld	(0x8000), a
	jr	z, 2f
	pop	af		; the same byte: RAM repeats
	jr	3f
2:	out0	(BBR), d
	ld	a, (0x8000)
	cp	0xaa
	pop	bc
	ld	a, b
	ld	(0x8000), a
	jr	nz, 3f		; nothing there
	add	hl, hl
	sla	d
	jr	nc, 1b
3:	xor	a
	out0	(BBR), a
	ld	a, 0xf0
	out0	(CBAR), a
	ld	(ram_kb), hl
	ret

; ---- Terminal input ----

; getc: the next key in A (type-ahead first), waiting for it.
getc:
	call	key_ready
	jr	z, getc
	push	hl
	ld	a, (kbd_head)
	ld	hl, kbd_tail
	cp	(hl)
	jr	z, 1f
	ld	l, a		; from the ring
	inc	a
	and	KBD_MASK
	ld	(kbd_head), a
	ld	h, KBD_RING >> 8
	ld	a, l
	add	a, KBD_RING & 0xff
	ld	l, a
	ld	a, (hl)
	pop	hl
	ret
1:	pop	hl
	in0	a, (RDR0)
	ret

; key_ready: NZ when a key is waiting (A is changed).
key_ready:
	push	hl
	ld	a, (kbd_head)
	ld	hl, kbd_tail
	cp	(hl)
	pop	hl
	ret	nz
	in0	a, (STAT0)
	and	0x80		; RDRF
	ret

; check_break: carry when ESC or Ctrl-C has been typed. Other keys are kept
; in the type-ahead ring for later; when it is full they wait in the
; serial channel.
check_break:
	push	hl
	in0	a, (STAT0)
	and	0x80
	jr	z, 2f
	ld	a, (kbd_tail)
	ld	l, a
	inc	a
	and	KBD_MASK
	ld	h, a
	ld	a, (kbd_head)
	cp	h
	jr	z, 2f		; ring full
	in0	a, (RDR0)
	cp	ESC
	jr	z, 1f
	cp	CTRL_C
	jr	z, 1f
	push	af
	ld	a, h
	ld	(kbd_tail), a
	ld	h, KBD_RING >> 8
	ld	a, l
	add	a, KBD_RING & 0xff
	ld	l, a
	pop	af
	ld	(hl), a
2:	pop	hl
	or	a
	ret
1:	pop	hl
	scf
	ret

; getline: reads a line into HL (at most DE - 1 characters), echoing it.
; Backspace and DEL erase, ESC and Ctrl-C cancel (carry set). CR or LF ends
; the line; an LF right after a CR-ended line is dropped, so CR LF pastes
; work. Returns HL at the line, ended by 0.
getline:
	push	hl
	ld	bc, 0
1:	call	getc
	cp	LF
	jr	nz, 2f
	ld	a, (after_cr)
	or	a
	ld	a, 0
	ld	(after_cr), a
	jr	nz, 1b		; the LF of a CR LF
	jr	7f
2:	push	af
	xor	a
	ld	(after_cr), a
	pop	af
	cp	CR
	jr	z, 6f
	cp	BS
	jr	z, 4f
	cp	DEL
	jr	z, 4f
	cp	ESC
	jr	z, 5f
	cp	CTRL_C
	jr	z, 5f
	cp	0x20
	jr	c, 1b		; other control characters
	cp	0x80
	jr	nc, 1b
	push	hl		; room for one more?
	ld	h, b
	ld	l, c
	inc	hl
	or	a
	sbc	hl, de
	pop	hl
	jr	nc, 1b
	ld	(hl), a
	inc	hl
	inc	bc
	call	putc
	jr	1b
4:	ld	a, b
	or	c
	jr	z, 1b
	dec	hl
	dec	bc
	call	print_inline
	.asciz	"\b \b"
	jr	1b
5:	pop	hl
	ld	(hl), 0
	call	crlf
	scf
	ret
6:	ld	a, 1
	ld	(after_cr), a
7:	ld	(hl), 0
	call	crlf
	pop	hl
	or	a
	ret

; ---- Parsing ----

; skip: past blanks and commas; A is the character at HL.
skip:
	ld	a, (hl)
	cp	' '
	jr	z, 1f
	cp	','
	jr	z, 1f
	cp	0x09
	ret	nz
1:	inc	hl
	jr	skip

upper:
	cp	'a'
	ret	c
	cp	'z' + 1
	ret	nc
	sub	0x20
	ret

; hexval: A (a character) as 0-15, carry when it is no hex digit.
hexval:
	call	upper
	sub	'0'
	ret	c
	cp	10
	ccf
	ret	nc
	sub	'A' - '0'
	ret	c
	cp	6
	ccf
	ret	c
	add	a, 10
	ret

; get_num: a hex number at HL (after blanks) into DE; carry when there is
; none. A number must end at a blank, a comma or the end of the line.
get_num:
	call	skip
	call	hexval
	ret	c
	ld	de, 0
1:	ex	de, hl
	push	af		; more than four digits: no 16-bit number
	ld	a, h
	and	0xf0
	jp	nz, err_syntax
	pop	af
	add	hl, hl
	add	hl, hl
	add	hl, hl
	add	hl, hl
	or	l
	ld	l, a
	ex	de, hl
	inc	hl
	ld	a, (hl)
	call	hexval
	jr	nc, 1b
	ld	a, (hl)
	or	a
	ret	z
	cp	' '
	ret	z
	cp	','
	ret	z
	cp	0x09
	ret	z
	jp	err_syntax

need_num:
	call	get_num
	jp	c, err_syntax
	ret

need_end:
	call	skip
	or	a
	ret	z
	jp	err_syntax

; ---- Output ----

; putc: A to the terminal, waiting for the transmitter.
putc:
	push	af
1:	in0	a, (STAT0)
	and	0x02		; TDRE
	jr	z, 1b
	pop	af
	out0	(TDR0), a
	ret

crlf:
	call	print_inline
	.asciz	"\r\n"
	ret

space:
	ld	a, ' '
	jr	putc

; print_inline: prints the text that follows the call, up to its 0.
print_inline:
	ex	(sp), hl
	push	af
1:	ld	a, (hl)
	inc	hl
	or	a
	jr	z, 2f
	call	putc
	jr	1b
2:	pop	af
	ex	(sp), hl
	ret

print_hex16:
	ld	a, h
	call	print_hex8
	ld	a, l
print_hex8:
	push	af
	rrca
	rrca
	rrca
	rrca
	call	print_nibble
	pop	af
print_nibble:
	push	af
	and	0x0f
	cp	10
	jr	c, 1f
	add	a, 'A' - '0' - 10
1:	add	a, '0'
	call	putc
	pop	af
	ret

; print_dec: HL in decimal, without leading zeros (HL is kept).
print_dec:
	push	hl
	push	bc
	push	de
	ld	e, 0		; a digit has been printed
	ld	bc, -10000
	call	1f
	ld	bc, -1000
	call	1f
	ld	bc, -100
	call	1f
	ld	bc, -10
	call	1f
	ld	a, l
	add	a, '0'
	call	putc
	pop	de
	pop	bc
	pop	hl
	ret
1:	ld	a, '0' - 1
2:	inc	a
	add	hl, bc
	jr	c, 2b
	sbc	hl, bc
	cp	'0'
	jr	nz, 3f
	inc	e
	dec	e
	ret	z		; a leading zero
3:	ld	e, 1
	jr	putc

	.org	0x1000		; fits the smallest ROM (4 KB), or assembling fails
