# Turns one file into a C++ source that holds its bytes (run by the "Stored layouts" block of
# CMakeLists.txt): cmake -DINPUT=file -DOUTPUT=file.cc -DSYMBOL=identifier -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# 16 bytes a line keeps the generated file readable in a diff or an editor.
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by cmake/embed_file.cmake: do not edit.\n"
"#include <cstddef>\n"
"namespace tolmreports::engine::stored {\n"
"// One byte more than the file, so that an empty file still makes an array.\n"
"extern const unsigned char k${SYMBOL}[] = {\n${bytes}0x00};\n"
"extern const std::size_t k${SYMBOL}Size = ${size};\n"
"}  // namespace tolmreports::engine::stored\n")
# Only a changed file is rewritten, so that an unchanged layout does not rebuild the library.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
