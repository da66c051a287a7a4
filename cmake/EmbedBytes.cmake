# Writes the bytes of INPUT as a C++ source defining SYMBOL (a std::span of
# const uint8_t) into OUTPUT:  cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P EmbedBytes.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Made by CMake from ${INPUT}; do not edit.\n#include <cstdint>\n#include <span>\n\nnamespace {\nconst uint8_t Bytes[${byte_count}] = {\n${bytes}};\n}  // namespace\n\nstd::span<const uint8_t> ${SYMBOL}() { return Bytes; }\n")
