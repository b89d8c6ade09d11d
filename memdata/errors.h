#pragma once
// Error classes of the table layer. Messages are the fixed English texts callers match on.

#include <stdexcept>
#include <string>

namespace memdata {

// Base of every error this library raises.
class Exception : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Raised by the table base layer ("No Records", "Dataset not in edit or insert mode", ...).
class EDatabaseError : public Exception {
public:
  using Exception::Exception;
};

// The memory table's own error class ("Field '%s' not found", "The data is incorrect").
class EdxException : public Exception {
public:
  using Exception::Exception;
};

// A value that cannot be converted to the type asked for.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// A file that cannot be opened, read, created or written.
class EFileError : public Exception {
public:
  using Exception::Exception;
};

// printf-style formatting of the fixed messages, which all take string arguments.
std::string Format(const char* pattern, const std::string& a);
std::string Format(const char* pattern, const std::string& a, const std::string& b);

[[noreturn]] void DatabaseError(const std::string& message);

} // namespace memdata
