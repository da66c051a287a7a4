/*
 * Routes the processor's I/O cycles by full 16-bit port address to the floppy controller, the
 * optional hard disk, or the ROM switch. Any read that nothing answers gives 0xFF.
 */
#include "bus/system_inout.h"

#include "hdd/system_hdd.h"

uint8_t TSystemInOut::ReadPort(uint16_t port) {
  switch (port) {
    case 0x0070: return Fdc.ReadStatus();
    case 0x0071: return Fdc.ReadTrackRegister();
    case 0x0072: return Fdc.ReadSectorRegister();
    case 0x0073: return Fdc.ReadData();
    case 0x0074: return Fdc.ReadAuxStatus();
    default:
      // The mask keeps all but the low three bits. So 0x0060 to 0x0067 match, and 0x0065 passes
      // its low byte 0x65 to the controller.
      if ((port & 0xFFF8) == 0x0060 && Hdd) return Hdd->ReadRegister(uint8_t(port));
      return 0xFF;
  }
}

void TSystemInOut::WritePort(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x0070: Fdc.WriteCommand(value); break;
    case 0x0071: Fdc.WriteTrackRegister(value); break;
    case 0x0072: Fdc.WriteSectorRegister(value); break;
    case 0x0073: Fdc.WriteData(value); break;
    case 0x0078: Fdc.WriteDriveControl(value); break;
    // A write of any value to 0x00FF switches the boot ROM off.
    case 0x00FF: Memory.SetRomEnabled(false); break;
    default:
      if ((port & 0xFFF8) == 0x0060 && Hdd) Hdd->WriteRegister(uint8_t(port), value);
      break;
  }
}
