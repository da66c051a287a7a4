; Kestrel CP/M: CCP, BDOS and BIOS in one image, loaded from the system
; tracks to SYS_BASE.

	.include "cpm.inc"

	.org	0
	.include "ccp.s"
	.org	BDOS_BASE - SYS_BASE
	.include "bdos.s"
	.org	BIOS_BASE - SYS_BASE
	.include "bios.s"
	.org	BUFFERS - SYS_BASE	; the image fills the system tracks' sectors
