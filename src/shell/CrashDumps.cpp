/*
 * Describes the exception being handled and passes the text to the crash report writer, from the
 * terminate handler or on request from a catch block. Both routes rely on the folders that
 * InstallCrashHandlers configures before it installs any handler.
 */
#include "src/shell/CrashDumps.h"

#include <cxxabi.h>
#include <signal.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "platform/os/CrashReport.h"

namespace {

// The type and message of the exception being handled, as report lines.
std::string DescribeCurrentException() {
  std::exception_ptr current = std::current_exception();
  if (!current) return "No exception was active";
  std::string text = "Exception";
  if (const std::type_info* type = abi::__cxa_current_exception_type()) {
    int status = 0;
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    text += " of type ";
    text += (status == 0 && name) ? name : type->name();
    // The demangled name is allocated with malloc and belongs to the caller; freeing null does
    // nothing.
    std::free(name);
  }
  // Rethrowing is the way to reach the message. An exception not derived from std::exception keeps
  // just its type in the report, as in "Exception of type int".
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    text += ": ";
    text += e.what();
  } catch (...) {
  }
  return text;
}

void OnTerminate() {
  const std::string text = "Unhandled " + DescribeCurrentException();
  CrashReport::Write(text.c_str(), nullptr, 0);
  // This crash is reported: let the abort end the process without a second report.
  signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

bool InstallCrashHandlers(const std::string& programFolder, const std::string& saveFolder) {
  CrashReport::Configure(programFolder, saveFolder);
  std::set_terminate(OnTerminate);
  return CrashReport::InstallSignalHandlers();
}

std::string WriteMiniDump(int kind) {
  std::string text = DescribeCurrentException();
  text += "\nKind ";
  text += std::to_string(kind);
  char path[1200];
  if (!CrashReport::Write(text.c_str(), path, sizeof path)) return std::string();
  return path;
}
