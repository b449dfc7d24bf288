#pragma once
// The SDL2 video backend: one real window, its events translated into window messages, pictures shown
// through a streaming texture scaled to the client area, and SDL's message box.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/IVideoBackend.h"

class CSdlEventTranslator;  // kept out of this header so that its users need no SDL headers
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

class CSdlVideo : public IVideoBackend {
 public:
  CSdlVideo();
  ~CSdlVideo() override;
  CSdlVideo(const CSdlVideo&) = delete;
  CSdlVideo& operator=(const CSdlVideo&) = delete;

  bool Open() override;
  bool HasDisplay() const override { return display_; }
  std::string DisplayProblem() const override { return problem_; }

  bool CreateWindow(const stWindowDesc& desc) override;
  void DestroyWindow() override;
  bool HasWindow() const override { return window_ != nullptr; }

  void SetTitle(const std::string& utf8) override;
  void SetStyle(bool windowed, int clientWidth, int clientHeight) override;
  void SetCursorVisible(bool visible) override;
  void ClipCursor(bool on) override;

  void PumpEvents(std::deque<stWindowMessage>& queue) override;
  std::vector<stTextEvent> TakeTextEvents() override;
  bool IsCloseWaiting() override;

  void SetSystemAwake(bool on) override;
  void KeepDisplayAwake() override;

  void Present(const uint32_t* argb, int width, int height, size_t pitchBytes) override;
  bool ShowMessageBox(uint32_t icon, const std::string& captionUtf8, const std::string& textUtf8,
                      int64_t closeAfterMs) override;
  void SetDisplayLostHandler(DisplayLostHandler handler) override;

  // The name of the SDL video driver in use (empty before Open succeeded).
  std::string DriverName() const;
  // The renderer that presents the window ("software", "opengl", ...); empty without one. With several at hand,
  // an OpenGL one drawn by the processor gives way to SDL's software renderer, which costs it a third; KV_PRESENT
  // set to "software" or "gpu" takes SDL's software renderer or the first one SDL offers instead.
  std::string RendererName() const;

 private:
  void SetIcon(const stWindowDesc& desc);

  bool open_ = false;
  bool display_ = false;
  std::string problem_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  std::unique_ptr<CSdlEventTranslator> translator_;
  std::deque<stWindowMessage> pending_;
  std::vector<stTextEvent> text_;
};
