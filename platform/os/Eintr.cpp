/*
 * Drives write until the whole buffer is out, and hands a failure back as its errno value.
 */
#include "platform/os/Eintr.h"

#include <unistd.h>

int WriteAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    at += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}
