#pragma once
// What the process knows of itself: the executable's folder, the current directory, processor binding
// and scheduling priority. Binding and priority are requests the system may refuse; they report why.
// And the start of other programs and the wait for any process to end.
#include <string>
#include <vector>

namespace OsProcess {
// The folder of the running executable (from /proc/self/exe), without a trailing '/' ("/" for the root);
// empty when it cannot be read.
std::string ExecutableFolder();
bool SetCurrentDirectory(const std::string& folder);
std::string CurrentDirectory();

// Binds the calling thread to the first processor it may run on. False (with the reason) when refused.
// Threads started later by a bound thread inherit the binding on this system; a worker that should use
// every processor calls UnbindThread first.
bool BindThreadToFirstProcessor(std::string* error);
// Gives the calling thread the processors the process had before the first binding.
bool UnbindThread();
// Asks for a higher scheduling priority for the process. False (with the reason) when refused, which is
// normal for an ordinary user.
bool RaisePriority(std::string* error);

struct stSpawnResult {
  int pid = -1;     // the started process; -1 when none started
  int error = 0;    // 0, or the errno of the failure (ENOENT, EACCES, ENOEXEC...)
  std::string why;  // on failure: "cannot start PROGRAM: REASON"
  bool ok() const { return error == 0; }
};

// Starts `program` (a path, not looked up in PATH) with `args` as argv[1...] and this process's
// environment, without waiting for it. A program that cannot be executed is a failure here, not a child
// that ends at once. The caller reaps the child (waitpid) or leaves it to outlive this process.
stSpawnResult Spawn(const std::string& program, const std::vector<std::string>& args);

enum eWaitResult {
  WAIT_ENDED,      // the process has ended (or there was none with that id)
  WAIT_TIMED_OUT,  // still running when the time was up
  WAIT_FAILED,     // the wait itself failed (why in *error)
};

// Waits until process `pid` has ended, at most `timeoutMs` (negative: no limit). Any process, not only a
// child; a child is not reaped (an ended child that is not yet reaped counts as ended).
eWaitResult WaitForExit(int pid, int timeoutMs, std::string* error = nullptr);
}  // namespace OsProcess
