# Assembles Z180 sources with GNU as (binutils-z80) into raw binaries loaded at
# address 0, so tests and examples run bytes produced by a real assembler.
find_program(Z80_AS z80-unknown-coff-as REQUIRED)
find_program(Z80_LD z80-unknown-coff-ld REQUIRED)
find_program(Z80_OBJCOPY z80-unknown-coff-objcopy REQUIRED)

# kestrel_assemble(<target> <output-dir> <source>...): one <name>.bin per source,
# with its link map <name>.map beside it.
function(kestrel_assemble target outdir)
  set(outputs)
  foreach(src ${ARGN})
    get_filename_component(name ${src} NAME_WE)
    get_filename_component(abs ${src} ABSOLUTE)
    set(obj ${outdir}/${name}.o)
    set(elf ${outdir}/${name}.out)
    set(bin ${outdir}/${name}.bin)
    add_custom_command(
      OUTPUT ${bin}
      BYPRODUCTS ${outdir}/${name}.map
      COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
      COMMAND ${Z80_AS} -march=z180 -o ${obj} ${abs}
      # Every label made global, so the link map (<name>.map) lists them all:
      # the desktop's disassembler reads it as a symbol file.
      COMMAND ${Z80_OBJCOPY} --wildcard --globalize-symbol=* ${obj}
      COMMAND ${Z80_LD} -Ttext=0 -Map ${outdir}/${name}.map -o ${elf} ${obj}
      COMMAND ${Z80_OBJCOPY} -O binary ${elf} ${bin}
      DEPENDS ${abs}
      COMMENT "Assembling ${name}.s"
      VERBATIM)
    list(APPEND outputs ${bin})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

# kestrel_assemble_linked(<output> <source> <address> [DEPENDS files...]): one
# raw binary of a source linked at <address>; the source's folder and the
# output's folder are on the include path (.include, .incbin).
function(kestrel_assemble_linked output src address)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  get_filename_component(name ${output} NAME_WE)
  get_filename_component(outdir ${output} DIRECTORY)
  get_filename_component(srcdir ${src} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
    COMMAND ${Z80_AS} -march=z180 -I ${srcdir} -I ${outdir} -o ${outdir}/${name}.o ${src}
    COMMAND ${Z80_LD} -Ttext=${address} -o ${outdir}/${name}.out ${outdir}/${name}.o
    COMMAND ${Z80_OBJCOPY} -O binary ${outdir}/${name}.out ${output}
    DEPENDS ${src} ${ARG_DEPENDS}
    COMMENT "Assembling ${name}"
    VERBATIM)
endfunction()
