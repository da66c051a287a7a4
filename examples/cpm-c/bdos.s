; The BDOS call for sdcc's register convention: function in A, parameter in
; DE; results in A (bdos) or DE (bdos_hl). IX, the frame pointer, is kept.

	.module	bdos
	.area	_CODE

_bdos::
	push	ix
	ld	c, a
	call	0x0005
	pop	ix
	ret

_bdos_hl::
	push	ix
	ld	c, a
	call	0x0005
	pop	ix
	ex	de, hl
	ret

; The first free byte: _HEAP is the last area (see crt0.s).
	.area	_HEAP
_cpm_heap::
