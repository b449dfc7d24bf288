#pragma once
// What the process knows of itself: the executable's folder, the current directory, processor binding
// and scheduling priority. Binding and priority are requests the system may refuse; they report why.
#include <string>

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
}  // namespace OsProcess
