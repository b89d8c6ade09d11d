#pragma once
// mdtool: a look inside table files for the people who maintain them.
//   mdtool dump FILE      version, field descriptors and records as UTF-8 tab-separated text
//   mdtool copy IN OUT    loads IN into a table made from its own fields and saves it as OUT

#include <ostream>
#include <string>
#include <vector>

namespace mdtool {

// Returns the exit code: 0 done, 1 failed (the reason on err), 2 wrong usage.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace mdtool
