# C programs for Kestrel CP/M, built with sdcc -mz180 against our start-up
# (crt0.s) and library (cpm.c, bdos.s); each becomes NAME.COM on the disk.
find_program(SDCC sdcc REQUIRED)
find_program(SDASZ80 sdasz80 REQUIRED)
find_program(MAKEBIN makebin REQUIRED)

# kestrel_sdcc_rel(<out.rel> <source> [flags...]): one object, C or assembly.
function(kestrel_sdcc_rel rel src)
  get_filename_component(ext ${src} EXT)
  get_filename_component(dir ${rel} DIRECTORY)
  if(ext STREQUAL ".s")
    set(cmd ${SDASZ80} -g -o ${rel} ${src})
  else()
    set(cmd ${SDCC} -mz180 ${ARGN} -c -o ${rel} ${src})
  endif()
  add_custom_command(OUTPUT ${rel}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${cmd}
    DEPENDS ${src} ${KESTREL_SDCC_DEPENDS}
    COMMENT "Compiling ${src}"
    VERBATIM)
endfunction()

# kestrel_sdcc_program(<out.bin> <code-loc> <skip> <rel>...): linked with the
# first object (the start-up) first, then cut from address <skip> on.
function(kestrel_sdcc_program out codeloc skip)
  get_filename_component(dir ${out} DIRECTORY)
  get_filename_component(name ${out} NAME_WE)
  add_custom_command(OUTPUT ${out}
    COMMAND ${SDCC} -mz180 --no-std-crt0 --code-loc ${codeloc} --data-loc 0 -o ${dir}/${name}.ihx ${ARGN}
    COMMAND ${MAKEBIN} -s 65536 -p -o ${skip} ${dir}/${name}.ihx ${out}
    DEPENDS ${ARGN}
    WORKING_DIRECTORY ${dir}
    COMMENT "Linking ${name}"
    VERBATIM)
endfunction()

set(cpmc_src ${CMAKE_CURRENT_SOURCE_DIR}/cpm-c)
set(cpmc_dir ${CMAKE_CURRENT_BINARY_DIR}/cpm-c)
set(KESTREL_SDCC_DEPENDS ${cpmc_src}/cpm.h)
kestrel_sdcc_rel(${cpmc_dir}/crt0.rel ${cpmc_src}/crt0.s)
kestrel_sdcc_rel(${cpmc_dir}/bdos.rel ${cpmc_src}/bdos.s)
kestrel_sdcc_rel(${cpmc_dir}/cpm.rel ${cpmc_src}/cpm.c)
kestrel_sdcc_rel(${cpmc_dir}/files.rel ${cpmc_src}/files.c -I${cpmc_src})
# The start-up sits at 0100; the code follows it.
kestrel_sdcc_program(${cpmc_dir}/FILES.COM 0x0120 256
  ${cpmc_dir}/crt0.rel ${cpmc_dir}/files.rel ${cpmc_dir}/cpm.rel ${cpmc_dir}/bdos.rel)
kestrel_sdcc_rel(${cpmc_dir}/submit.rel ${cpmc_src}/submit.c -I${cpmc_src})
kestrel_sdcc_program(${cpmc_dir}/SUBMIT.COM 0x0120 256
  ${cpmc_dir}/crt0.rel ${cpmc_dir}/submit.rel ${cpmc_dir}/cpm.rel ${cpmc_dir}/bdos.rel)
foreach(tool pip stat)
  string(TOUPPER ${tool} tool_name)
  kestrel_sdcc_rel(${cpmc_dir}/${tool}.rel ${cpmc_src}/${tool}.c -I${cpmc_src})
  kestrel_sdcc_program(${cpmc_dir}/${tool_name}.COM 0x0120 256
    ${cpmc_dir}/crt0.rel ${cpmc_dir}/${tool}.rel ${cpmc_dir}/cpm.rel ${cpmc_dir}/bdos.rel)
endforeach()
list(APPEND KESTREL_CPM_PROGRAMS ${cpmc_dir}/FILES.COM ${cpmc_dir}/SUBMIT.COM ${cpmc_dir}/PIP.COM
  ${cpmc_dir}/STAT.COM)

# C on the bare machine: bare-c/crt0.s at 0, code from 0100, data in RAM at
# 8000, so the same image runs as a boot ROM or loaded into RAM.
set(barec_src ${CMAKE_CURRENT_SOURCE_DIR}/bare-c)
set(barec_dir ${CMAKE_CURRENT_BINARY_DIR}/bare-c)
set(KESTREL_SDCC_DEPENDS ${barec_src}/z180.h)
kestrel_sdcc_rel(${barec_dir}/crt0.rel ${barec_src}/crt0.s)
kestrel_sdcc_rel(${barec_dir}/hello.rel ${barec_src}/hello.c)
set(KESTREL_BARE_C_HELLO ${barec_dir}/hello.bin)
add_custom_command(OUTPUT ${KESTREL_BARE_C_HELLO}
  COMMAND ${SDCC} -mz180 --no-std-crt0 --code-loc 0x0100 --data-loc 0x8000 -o ${barec_dir}/hello.ihx
          ${barec_dir}/crt0.rel ${barec_dir}/hello.rel
  COMMAND ${MAKEBIN} -s 65536 -p ${barec_dir}/hello.ihx ${KESTREL_BARE_C_HELLO}
  DEPENDS ${barec_dir}/crt0.rel ${barec_dir}/hello.rel
  WORKING_DIRECTORY ${barec_dir}
  COMMENT "Linking the bare-machine C sample"
  VERBATIM)
add_custom_target(kestrel_bare_c ALL DEPENDS ${KESTREL_BARE_C_HELLO})
