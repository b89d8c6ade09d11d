#include "base/temp_files.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <utility>

#include <limits.h>
#include <unistd.h>

namespace base {

namespace {

constexpr int kSlotCount = 64;

// A slot's state packs a generation (bits 2 and up) and a phase (bits 0 and 1). The owner
// moves a slot free -> writing -> ready -> free, each step with a new generation. The handler,
// which may run on another thread while the owner works, copies a ready path and uses the
// copy only when the state did not change meanwhile (a sequence lock).
enum Phase : std::uint32_t { kFree = 0, kWriting = 1, kReady = 2 };

struct Slot {
  std::atomic<std::uint32_t> state{kFree};
  char path[PATH_MAX];
};

Slot g_slots[kSlotCount];

static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "the handler reads the slots' states");

constexpr std::uint32_t PhaseOf(std::uint32_t state) { return state & 3u; }
constexpr std::uint32_t NextState(std::uint32_t state, Phase phase) { return ((state >> 2) + 1) << 2 | phase; }

void OnInterrupt(int signal) {
  RemoveRegisteredTempFiles();
  // Ends the program by the same signal, so whoever started it sees how it ended. The signal
  // is blocked while its handler runs; it is delivered again, with the default action, as
  // soon as the handler returns.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(signal, &dfl, nullptr);
  ::raise(signal);
}

} // namespace

void RemoveTempFilesOnInterrupt() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    // The other signals of the set wait while one of them removes the files.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    ::sigaction(signal, &action, nullptr);
  }
}

void RemoveRegisteredTempFiles() noexcept {
  for (Slot& slot : g_slots) {
    const std::uint32_t before = slot.state.load(std::memory_order_acquire);
    if (PhaseOf(before) != kReady) continue;
    char copy[PATH_MAX];
    std::size_t i = 0;
    for (; i + 1 < sizeof copy && slot.path[i] != '\0'; ++i) copy[i] = slot.path[i];
    copy[i] = '\0';
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.state.load(std::memory_order_relaxed) != before) continue;
    ::unlink(copy);
  }
}

int RegisteredTempFileCount() noexcept {
  int n = 0;
  for (const Slot& slot : g_slots) n += PhaseOf(slot.state.load(std::memory_order_acquire)) == kReady;
  return n;
}

TempFileRegistration::TempFileRegistration(const std::string& path) {
  if (path.empty() || path.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlotCount; ++i) {
    Slot& slot = g_slots[i];
    std::uint32_t state = slot.state.load(std::memory_order_relaxed);
    if (PhaseOf(state) != kFree) continue;
    const std::uint32_t writing = NextState(state, kWriting);
    if (!slot.state.compare_exchange_strong(state, writing, std::memory_order_acq_rel)) continue;
    path.copy(slot.path, path.size());
    slot.path[path.size()] = '\0';
    slot.state.store(NextState(writing, kReady), std::memory_order_release);
    slot_ = i;
    return;
  }
}

TempFileRegistration::TempFileRegistration(TempFileRegistration&& other) noexcept
    : slot_(std::exchange(other.slot_, -1)) {}

TempFileRegistration& TempFileRegistration::operator=(TempFileRegistration&& other) noexcept {
  if (this != &other) {
    Release();
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

void TempFileRegistration::Release() noexcept {
  if (slot_ < 0) return;
  Slot& slot = g_slots[slot_];
  slot.state.store(NextState(slot.state.load(std::memory_order_relaxed), kFree), std::memory_order_release);
  slot_ = -1;
}

} // namespace base
