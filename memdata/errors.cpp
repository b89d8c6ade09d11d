/*
 * Builds the fixed error messages by putting each string argument in place of the next %s in a
 * pattern, and raises the table base layer's error.
 */
#include "memdata/errors.h"

namespace memdata {

namespace {
std::string Substitute(const char* pattern, const std::string* args, int n) {
  std::string out;
  int next = 0;
  for (const char* p = pattern; *p; ++p) {
    // A %s with no argument left falls through and is copied as it stands, so Format("%s and %s",
    // "a") gives "a and %s".
    if (p[0] == '%' && p[1] == 's' && next < n) {
      out += args[next++];
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out.push_back('%');
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}
} // namespace

std::string Format(const char* pattern, const std::string& a) { return Substitute(pattern, &a, 1); }

std::string Format(const char* pattern, const std::string& a, const std::string& b) {
  const std::string args[2] = {a, b};
  return Substitute(pattern, args, 2);
}

void DatabaseError(const std::string& message) { throw EDatabaseError(message); }

} // namespace memdata
