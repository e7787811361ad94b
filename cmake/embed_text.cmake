# Writes a C++ source that carries one text file as kv::NAME (run with cmake -P).
# Variables: OUT (the .cpp), NAME (the array's name), IN (the file).
file(READ "${IN}" hex HEX)
file(SIZE "${IN}" size)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
set(code "// Generated at build time from ${IN}. Do not edit.\n#include <cstddef>\n\nnamespace kv {\n")
string(APPEND code "extern const unsigned char ${NAME}[];\nextern const std::size_t ${NAME}Size;\n")
string(APPEND code "const unsigned char ${NAME}[] = {\n${bytes}0};\nconst std::size_t ${NAME}Size = ${size};\n}  // namespace kv\n")
file(WRITE "${OUT}.tmp" "${code}")
file(RENAME "${OUT}.tmp" "${OUT}")
