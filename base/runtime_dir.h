#pragma once
// The per-user runtime folder Qt asks for.

namespace base {

// Qt keeps runtime files in $XDG_RUNTIME_DIR and writes a notice to standard error when the
// session did not set it (a server, a container, a login through su). When it is unset or
// empty this sets it to a private folder of ours: <temp>/orvant-runtime-<uid>, made with
// mode 0700, used again only while it is a real folder of this user that nobody else can
// enter; otherwise a new private folder is made. Call before the application object exists.
void EnsureRuntimeDir();

} // namespace base
