; Loops forever without output, interrupts enabled: never idle-stops a
; condition, used for the cycle and time limits.
	.org 0
start:
	ei
loop:
	jr	loop
