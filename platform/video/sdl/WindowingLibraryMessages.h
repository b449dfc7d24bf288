#pragma once
// The windowing libraries SDL loads speak on standard error of their own accord: libwayland prints "error:
// XDG_RUNTIME_DIR is invalid or not set in the environment." each time SDL looks for a Wayland display without
// that variable. Their lines are kept here instead, for the program to put in its log.
#include <string>
#include <vector>

namespace WindowingLibraryMessages {

// Takes the libraries' messages over; call before SDL's video starts. Later calls do nothing.
void Route();
// The lines kept since the last call ("wayland: ..."), oldest first.
std::vector<std::string> Take();

}  // namespace WindowingLibraryMessages
