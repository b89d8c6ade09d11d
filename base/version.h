#pragma once
// What every program of ours prints for --version.

#include <string>
#include <string_view>

namespace base {

// The version of the whole program set, as the build was told ("2014.1").
std::string_view Version();

// "<program> (ОРВАНТ 2014) <version>", one line without its line end.
std::string VersionLine(std::string_view program);

} // namespace base
