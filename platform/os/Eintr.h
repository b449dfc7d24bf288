#pragma once
// The one loop around system calls that a signal may interrupt before they did anything.
#include <cerrno>
#include <cstddef>

// Calls `call` again while it fails with EINTR; returns its last result (errno tells why it failed).
template <class Call>
auto RetryOnEintr(Call call) -> decltype(call()) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// Writes all `size` bytes, going on after short writes and interruptions. 0, or the errno of the failure.
int WriteAll(int fd, const void* data, size_t size);
