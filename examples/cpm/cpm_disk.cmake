# The disk images, once every program is known (KESTREL_CPM_PROGRAMS).
set(cpm_copy_commands)
foreach(program ${KESTREL_CPM_PROGRAMS})
  get_filename_component(program_name ${program} NAME)
  list(APPEND cpm_copy_commands COMMAND ${CPMCP} -f kestrel-720k ${KESTREL_CPM_DISK} ${program} 0:${program_name})
endforeach()
add_custom_command(
  OUTPUT ${KESTREL_CPM_DISK}
  COMMAND ${Z80_OBJCOPY} -I binary -O binary --pad-to 737280 --gap-fill 0xe5 ${cpm_dir}/disk.bin ${KESTREL_CPM_DISK}
  COMMAND ${MKFS_CPM} -f kestrel-720k -b ${cpm_dir}/disk.bin ${KESTREL_CPM_DISK}
  ${cpm_copy_commands}
  DEPENDS ${cpm_dir}/disk.bin ${KESTREL_CPM_PROGRAMS} ${PROJECT_SOURCE_DIR}/diskdefs
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Making the CP/M system disk"
  VERBATIM)
add_custom_command(
  OUTPUT ${KESTREL_CPM_BLANK}
  COMMAND ${Z80_OBJCOPY} -I binary -O binary --pad-to 737280 --gap-fill 0xe5 ${cpm_dir}/disk.bin ${KESTREL_CPM_BLANK}
  COMMAND ${MKFS_CPM} -f kestrel-720k ${KESTREL_CPM_BLANK}
  DEPENDS ${cpm_dir}/disk.bin ${PROJECT_SOURCE_DIR}/diskdefs
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Making a blank CP/M data disk"
  VERBATIM)
add_custom_target(kestrel_cpm ALL DEPENDS ${KESTREL_CPM_DISK} ${KESTREL_CPM_BLANK} ${KESTREL_CPM_ROM})
