#pragma once
// The one loop around system calls that a signal may interrupt before they did anything.
#include <cerrno>

// Calls `call` again while it fails with EINTR; returns its last result (errno tells why it failed).
template <class Call>
auto RetryOnEintr(Call call) -> decltype(call()) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}
