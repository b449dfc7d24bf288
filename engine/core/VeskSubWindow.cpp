/*
 * Holds the close action in a function-local static, built on first use, and empties it when the
 * close is sent.
 */
#include "engine/core/VeskSubWindow.h"

#include <utility>

namespace Vesk {
namespace {

std::function<void()>& SubWindow() {
  static std::function<void()> sendClose;
  return sendClose;
}

}  // namespace

void SetSubWindow(std::function<void()> sendClose) { SubWindow() = std::move(sendClose); }

bool HasSubWindow() { return static_cast<bool>(SubWindow()); }

void CloseSubWindow() {
  // Taken out before the call, so a nested CloseSubWindow finds nothing to send again.
  std::function<void()> sendClose = std::move(SubWindow());
  SubWindow() = nullptr;
  if (sendClose) sendClose();
}

}  // namespace Vesk
