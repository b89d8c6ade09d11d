/*
 * Builds the --version line from a program name and the build's version string.
 */
#include "base/version.h"

namespace base {

std::string_view Version() { return ORVANT_VERSION; }

std::string VersionLine(std::string_view program) {
  std::string line(program);
  line += " (ОРВАНТ 2014) ";
  line += Version();
  return line;
}

} // namespace base
