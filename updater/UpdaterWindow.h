#pragma once
// The updater's window: a small SDL2 window of its own (the updater stands on the platform alone) that
// shows the log (the read-only edit control 1001), the download's progress and one button (IDCANCEL):
// "キャンセル" while the worker runs, "閉じる" after it.
#include <memory>
#include <string>
#include <vector>

#include "updater/CDialogWindow.h"

namespace Updater {

class CTextPainter;

class CSdlDialogWindow : public CDialogWindow {
 public:
  CSdlDialogWindow();
  ~CSdlDialogWindow() override;
  // False with SDL's reason when no window can be opened.
  bool Open(std::string* error);
  // Once the run has ended (the button closes the window), the picture is written to `path` (a PNG, whole
  // or not at all); empty: none.
  void SetScreenshot(const std::string& path) { screenshot_ = path; }
  void Pump(int milliseconds, std::vector<stDialogMessage>* out) override;

 private:
  void Paint();
  void WriteScreenshot();
  bool started_ = false;
  void* window_ = nullptr;    // SDL_Window
  void* renderer_ = nullptr;  // SDL_Renderer
  std::unique_ptr<CTextPainter> text_;
  bool pressed_ = false;
  std::string screenshot_;
  bool shotWritten_ = false;
};

}  // namespace Updater
