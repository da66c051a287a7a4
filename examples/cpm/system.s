; Kestrel CP/M: CCP, BDOS and BIOS in one image, loaded from the system
; tracks to SYS_BASE, and the cold start behind it, loaded once.

	.include "cpm.inc"

	.org	0
	.include "ccp.s"
	.org	BDOS_BASE - SYS_BASE
	.include "bdos.s"
	.include "hdd.s"
	.org	BIOS_BASE - SYS_BASE
	.include "bios.s"
	.org	COLD_BASE - SYS_BASE
	.include "cold.s"
	.org	COLD_BASE + 0x200 - SYS_BASE	; the image fills whole sectors
