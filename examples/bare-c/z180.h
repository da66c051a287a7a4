/* The Z180's on-chip registers and the Kestrel board's ports, for sdcc
   -mz180 programs without an operating system.

   Each is declared __banked with its 16-bit port address, so sdcc puts the
   address's upper byte (0) on the upper address lines (it loads it into A
   before in a,(n), or uses BC). A plain __sfr __at(n) compiles to in a,(n)
   with whatever A holds on the upper lines: on a Z180 that reads or writes
   an external port, not the on-chip register. (The on-chip block stays at
   its reset position, 00-3F.) */
#ifndef KESTREL_Z180_H
#define KESTREL_Z180_H

#define Z180_REGISTER(name, port) __sfr __banked __at(port) name

/* Serial channels (ASCI). */
Z180_REGISTER(CNTLA0, 0x00);
Z180_REGISTER(CNTLA1, 0x01);
Z180_REGISTER(CNTLB0, 0x02);
Z180_REGISTER(CNTLB1, 0x03);
Z180_REGISTER(STAT0, 0x04);
Z180_REGISTER(STAT1, 0x05);
Z180_REGISTER(TDR0, 0x06);
Z180_REGISTER(TDR1, 0x07);
Z180_REGISTER(RDR0, 0x08);
Z180_REGISTER(RDR1, 0x09);
/* Clocked serial port. */
Z180_REGISTER(CNTR, 0x0A);
Z180_REGISTER(TRDR, 0x0B);
/* Reload timers and the free-running counter. */
Z180_REGISTER(TMDR0L, 0x0C);
Z180_REGISTER(TMDR0H, 0x0D);
Z180_REGISTER(RLDR0L, 0x0E);
Z180_REGISTER(RLDR0H, 0x0F);
Z180_REGISTER(TCR, 0x10);
Z180_REGISTER(TMDR1L, 0x14);
Z180_REGISTER(TMDR1H, 0x15);
Z180_REGISTER(RLDR1L, 0x16);
Z180_REGISTER(RLDR1H, 0x17);
Z180_REGISTER(FRC, 0x18);
/* DMA. */
Z180_REGISTER(SAR0L, 0x20);
Z180_REGISTER(SAR0H, 0x21);
Z180_REGISTER(SAR0B, 0x22);
Z180_REGISTER(DAR0L, 0x23);
Z180_REGISTER(DAR0H, 0x24);
Z180_REGISTER(DAR0B, 0x25);
Z180_REGISTER(BCR0L, 0x26);
Z180_REGISTER(BCR0H, 0x27);
Z180_REGISTER(MAR1L, 0x28);
Z180_REGISTER(MAR1H, 0x29);
Z180_REGISTER(MAR1B, 0x2A);
Z180_REGISTER(IAR1L, 0x2B);
Z180_REGISTER(IAR1H, 0x2C);
Z180_REGISTER(BCR1L, 0x2E);
Z180_REGISTER(BCR1H, 0x2F);
Z180_REGISTER(DSTAT, 0x30);
Z180_REGISTER(DMODE, 0x31);
Z180_REGISTER(DCNTL, 0x32);
/* Interrupts, refresh, MMU, I/O control. */
Z180_REGISTER(IL, 0x33);
Z180_REGISTER(ITC, 0x34);
Z180_REGISTER(RCR, 0x36);
Z180_REGISTER(CBR, 0x38);
Z180_REGISTER(BBR, 0x39);
Z180_REGISTER(CBAR, 0x3A);
Z180_REGISTER(OMCR, 0x3E);
Z180_REGISTER(ICR, 0x3F);

/* The board: floppy controller and the boot ROM switch. */
Z180_REGISTER(FDC_STATUS, 0x70); /* read: status, write: command */
Z180_REGISTER(FDC_TRACK, 0x71);
Z180_REGISTER(FDC_SECTOR, 0x72);
Z180_REGISTER(FDC_DATA, 0x73);
Z180_REGISTER(FDC_AUX, 0x74);   /* bit 0 INTRQ, bit 1 DRQ, bit 3 disk changed */
Z180_REGISTER(FDC_DRIVE, 0x78); /* bit 0 reset, bit 2 drive 1, bit 3 drive 0, bit 4 side 1 */
Z180_REGISTER(ROM_OFF, 0xFF);   /* any write switches the boot ROM off */

/* Register bits used most. */
#define STAT_RDRF 0x80
#define STAT_TDRE 0x02

#endif
