; The system tracks of the CP/M disk: the boot sector, then CCP, BDOS and
; BIOS as the boot sector loads them.

	.incbin	"boot.bin"
	.incbin	"system.bin"
