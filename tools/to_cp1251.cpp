// Turns a UTF-8 text file into Windows-1251 with CR LF line ends, for the data built into
// the program (the localisation table is edited as UTF-8 and shipped as Windows-1251).
// Fails, naming the line, on anything the code page cannot hold, so nothing turns into '?'.
//
//   orvant_to_cp1251 INPUT OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "memdata/codepage.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: orvant_to_cp1251 INPUT OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot open\n";
    return 1;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  if (text.starts_with("\xEF\xBB\xBF")) {
    std::cerr << argv[1] << ": starts with a byte-order mark; the shipped file must not\n";
    return 1;
  }

  std::string out;
  out.reserve(text.size());
  std::size_t lineNo = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    ++lineNo;
    std::size_t end = text.find('\n', start);
    const bool ended = end != std::string::npos;
    if (!ended) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string encoded = memdata::Utf8ToCp1251(line);
    if (memdata::Cp1251ToUtf8(encoded) != line) {
      std::cerr << argv[1] << ":" << lineNo << ": not valid UTF-8 or not representable in Windows-1251\n";
      return 1;
    }
    out += encoded;
    if (ended) out += "\r\n";
    start = end + 1;
  }

  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!file.flush()) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
