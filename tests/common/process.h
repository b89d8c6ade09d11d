#pragma once
// Running outside programs from tests (python readers, LibreOffice, our own tools) and
// reading what they print.

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace testing_support {

struct Ran {
  int code = -1;  // the exit code, -1 when the program did not exit normally
  std::string out;  // standard output and standard error together
};

inline Ran RunCommand(const std::string& command) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  Ran r;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) r.out.append(buffer, n);
  const int status = ::pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The output of a command that must succeed; a failure throws with what it printed.
inline std::string RunOrThrow(const std::string& command) {
  Ran r = RunCommand(command);
  if (r.code != 0) throw std::runtime_error(command + " failed:\n" + r.out.substr(0, 4000));
  return r.out;
}

// One shell word, whatever the text holds.
inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

} // namespace testing_support
