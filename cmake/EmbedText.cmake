# Writes a C++ source that holds the bytes of a file: cmake -DIN=file -DOUT=source.cpp
# -DNAMESPACE=ns -DFUNCTION=Name -P EmbedText.cmake. The source defines
# std::string_view ns::Name(), the file's bytes.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(LENGTH "${hex}" hex_length)
math(EXPR length "${hex_length} / 2")
file(WRITE ${OUT}.tmp
"// Made from ${IN} by cmake/EmbedText.cmake.\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n\n"
"std::string_view ${FUNCTION}() {\n  static const char bytes[] = {${bytes} '\\0'};\n"
"  return std::string_view(bytes, ${length});\n}\n\n} // namespace ${NAMESPACE}\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
