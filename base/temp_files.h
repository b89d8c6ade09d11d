#pragma once
// Temporary files that an interrupted program removes on its way out.
//
// Our files are written under a temporary name beside their target and renamed over it when
// complete (see replaced_file.h). A program stopped by Ctrl+C, by the session closing or by
// `kill` would otherwise leave the half-written temporary file behind. While a temporary file
// exists it is registered here; the handler that RemoveTempFilesOnInterrupt installs removes
// every registered file and then lets the signal end the program as it would have.
//
// Everything the handler touches is fixed storage read through lock-free atomics, and it
// calls only unlink, sigaction and raise, so it is safe at any moment of the program.

#include <string>

namespace base {

// Installs the handler for SIGINT, SIGTERM and SIGHUP; a signal the program was started with
// ignored (nohup, a background job) stays ignored. Call once, early in main.
void RemoveTempFilesOnInterrupt();

// Removes every registered file now, as the handler does. Safe inside a signal handler.
void RemoveRegisteredTempFiles() noexcept;

// How many files are registered at the moment.
int RegisteredTempFileCount() noexcept;

// A path registered for removal on interrupt while this object holds it. The registry keeps a
// fixed number of paths; a path beyond that, or longer than a path can be, is not registered
// (the file then stays behind after an interrupt, as without the registry).
class TempFileRegistration {
public:
  TempFileRegistration() = default;
  explicit TempFileRegistration(const std::string& path);
  ~TempFileRegistration() { Release(); }
  TempFileRegistration(TempFileRegistration&& other) noexcept;
  TempFileRegistration& operator=(TempFileRegistration&& other) noexcept;
  TempFileRegistration(const TempFileRegistration&) = delete;
  TempFileRegistration& operator=(const TempFileRegistration&) = delete;

  // Takes the path out of the registry: the file is gone or is no longer temporary.
  void Release() noexcept;
  bool registered() const { return slot_ >= 0; }

private:
  int slot_ = -1;
};

} // namespace base
