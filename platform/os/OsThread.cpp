#include "platform/os/OsThread.h"

#include <pthread.h>

namespace OsThread {

void ExitCurrent() { pthread_exit(nullptr); }

}  // namespace OsThread
