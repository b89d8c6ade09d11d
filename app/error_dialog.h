#pragma once
// The program's error message, reachable from code that has no Qt Widgets (the data module,
// the export). The GUI installs the real dialog at start-up; until then, and in programs
// without a GUI, the message goes to standard error.

#include <cstdio>
#include <string>

namespace app {

// Shows `utf8` as an error and returns the button that closed it (1 for OK).
using ErrorDlgFn = int (*)(const std::string& utf8);

namespace detail {
inline ErrorDlgFn g_errorDlg = nullptr;
} // namespace detail

// Installs `fn` (nullptr removes it) and returns the one it replaces.
inline ErrorDlgFn SetErrorDlg(ErrorDlgFn fn) {
  ErrorDlgFn old = detail::g_errorDlg;
  detail::g_errorDlg = fn;
  return old;
}

inline ErrorDlgFn GetErrorDlg() { return detail::g_errorDlg; }

inline int ErrorDlg(const std::string& utf8) {
  if (ErrorDlgFn fn = detail::g_errorDlg) return fn(utf8);
  std::fprintf(stderr, "%s\n", utf8.c_str());
  return 1;
}

} // namespace app
