# Kestrel CP/M: the system, its boot ROM and a bootable 720 KB disk with the
# sample programs, made with cpmtools through the repository's diskdefs.
find_program(MKFS_CPM mkfs.cpm REQUIRED)
find_program(CPMCP cpmcp REQUIRED)

set(cpm_src ${CMAKE_CURRENT_SOURCE_DIR}/cpm)
set(cpm_dir ${CMAKE_CURRENT_BINARY_DIR}/cpm)
file(STRINGS ${cpm_src}/cpm.inc cpm_base_line REGEX "^\t\\.equ\tSYS_BASE, 0x")
string(REGEX REPLACE ".*SYS_BASE, (0x[0-9a-fA-F]+).*" "\\1" cpm_base "${cpm_base_line}")
set(cpm_inc ${cpm_src}/cpm.inc)

kestrel_assemble_linked(${cpm_dir}/boot.bin ${cpm_src}/boot.s 0x8000 DEPENDS ${cpm_inc})
kestrel_assemble_linked(${cpm_dir}/system.bin ${cpm_src}/system.s ${cpm_base}
  DEPENDS ${cpm_inc} ${cpm_src}/ccp.s ${cpm_src}/bdos.s ${cpm_src}/hdd.s ${cpm_src}/bios.s
  ${cpm_src}/cold.s)
kestrel_assemble_linked(${cpm_dir}/disk.bin ${cpm_src}/disk.s 0
  DEPENDS ${cpm_dir}/boot.bin ${cpm_dir}/system.bin)
kestrel_assemble_linked(${cpm_dir}/cpmrom.bin ${cpm_src}/cpmrom.s 0 DEPENDS ${cpm_inc})
kestrel_assemble_linked(${cpm_dir}/HELLO.COM ${cpm_src}/hello.s 0x100)
kestrel_assemble_linked(${cpm_dir}/ARGS.COM ${cpm_src}/args.s 0x100)

# The programs put on the disk (the C ones are added by their folders).
set(KESTREL_CPM_PROGRAMS ${cpm_dir}/HELLO.COM ${cpm_dir}/ARGS.COM)

set(KESTREL_CPM_DISK ${cpm_dir}/cpm.img)
set(KESTREL_CPM_BLANK ${cpm_dir}/blank.img)
set(KESTREL_CPM_ROM ${cpm_dir}/cpmrom.bin)
