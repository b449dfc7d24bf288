// The updater's window: a small SDL2 window of its own (the updater stands on the platform alone) with the
// log, the download's progress and one button: "キャンセル" while the worker runs, "閉じる" after it.
// Closing the window asks for a cancel and, once the worker is done, ends the window.
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "platform/font/CFontFaceRegistry.h"
#include "platform/font/CGlyphFace.h"
#include "platform/gpu/GpuPng.h"
#include "platform/os/TextEncoding.h"
#include "platform/video/sdl/WindowingLibraryMessages.h"
#include "updater/UpdaterWindow.h"

namespace Updater {

class CTextPainter;

namespace {

constexpr int kWidth = 610;
constexpr int kHeight = 286;
constexpr SDL_Rect kLogBox = {10, 10, kWidth - 20, 214};
constexpr SDL_Rect kBar = {10, 232, kWidth - 20, 6};
constexpr SDL_Rect kButton = {kWidth - 95, kHeight - 36, 85, 26};

}  // namespace

class CTextPainter {
 public:
  CTextPainter(SDL_Renderer* renderer) : renderer_(renderer) {
    fontplatform::stFontFace face;
    std::string error;
    ok_ = fontplatform::CFontFaceRegistry::Instance().Find("MS Shell Dlg", &face) &&
          glyphs_.CreateSmooth(face, 17, &error);
  }
  ~CTextPainter() {
    for (auto& g : cache_) {
      if (g.second.texture) SDL_DestroyTexture(g.second.texture);
    }
  }
  int LineHeight() const { return ok_ ? glyphs_.GetLineHeight() : 17; }

  // Draws Shift-JIS text from (x, y) (top of the line), wrapping at `right`; returns the lines used.
  // With draw false only counts them.
  int Draw(const std::string& sjis, int x, int y, int right, SDL_Color colour, bool draw = true) {
    std::u16string text = TextEncoding::SjisToUtf16(sjis);
    int penX = x, lines = 1;
    for (char16_t ch : text) {
      const stGlyph& g = Glyph(ch);
      if (penX + g.advance > right && penX > x) {
        penX = x;
        y += LineHeight();
        ++lines;
      }
      if (draw && g.texture) {
        SDL_SetTextureColorMod(g.texture, colour.r, colour.g, colour.b);
        SDL_Rect to = {penX + g.left, y + glyphs_.GetAscent() - g.top, g.width, g.height};
        SDL_RenderCopy(renderer_, g.texture, nullptr, &to);
      }
      penX += g.advance;
    }
    return lines;
  }
  int Width(const std::string& sjis) {
    int w = 0;
    for (char16_t ch : TextEncoding::SjisToUtf16(sjis)) w += Glyph(ch).advance;
    return w;
  }

 private:
  struct stGlyph {
    SDL_Texture* texture = nullptr;
    int advance = 0, left = 0, top = 0, width = 0, height = 0;
  };
  const stGlyph& Glyph(char16_t ch) {
    auto it = cache_.find(ch);
    if (it != cache_.end()) return it->second;
    stGlyph g;
    if (ok_) {
      fontplatform::stCoverageGlyph c = glyphs_.RenderSmooth(ch);
      g.advance = c.advance;
      g.left = c.left;
      g.top = c.top;
      g.width = c.width;
      g.height = c.height;
      if (c.width > 0 && c.height > 0 && !c.mask.empty()) {
        g.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, c.width, c.height);
        if (g.texture) {
          std::vector<uint32_t> pixels(static_cast<size_t>(c.width) * c.height);
          for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (static_cast<uint32_t>(c.mask[i]) << 24) | 0xFFFFFF;
          SDL_UpdateTexture(g.texture, nullptr, pixels.data(), c.width * 4);
          SDL_SetTextureBlendMode(g.texture, SDL_BLENDMODE_BLEND);
        }
      }
    } else {
      g.advance = 8;
    }
    return cache_.emplace(ch, g).first->second;
  }

  SDL_Renderer* renderer_;
  fontplatform::CGlyphFace glyphs_;
  bool ok_ = false;
  std::map<char16_t, stGlyph> cache_;
};

namespace {

void Fill(SDL_Renderer* r, const SDL_Rect& rect, uint8_t red, uint8_t green, uint8_t blue) {
  SDL_SetRenderDrawColor(r, red, green, blue, 255);
  SDL_RenderFillRect(r, &rect);
}

void Frame(SDL_Renderer* r, const SDL_Rect& rect, uint8_t grey) {
  SDL_SetRenderDrawColor(r, grey, grey, grey, 255);
  SDL_RenderDrawRect(r, &rect);
}

// The log as the read-only edit control shows it: its lines, scrolled to the end.
std::vector<std::string> SplitLog(const std::string& text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\r\n") == 0) {
      lines.emplace_back();
      ++i;
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

bool Inside(const SDL_Rect& rect, int x, int y) {
  return x >= rect.x && y >= rect.y && x < rect.x + rect.w && y < rect.y + rect.h;
}

}  // namespace

CSdlDialogWindow::CSdlDialogWindow() = default;

CSdlDialogWindow::~CSdlDialogWindow() {
  text_.reset();
  if (renderer_) SDL_DestroyRenderer(static_cast<SDL_Renderer*>(renderer_));
  if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
  if (started_) SDL_Quit();
}

bool CSdlDialogWindow::Open(std::string* error) {
  // Standard error is for the updater's own lines; the reason below says what is missing.
  WindowingLibraryMessages::Route();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    return false;
  }
  started_ = true;
  // Without a display SDL falls back to a driver without a screen: the window would be seen by nobody and
  // the run would end unnoticed. Such a driver is used only when asked for by name, as the game does.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool screenless = driver == nullptr || std::strcmp(driver, "dummy") == 0 ||
                          std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "evdev") == 0;
  if (screenless && (asked == nullptr || asked[0] == '\0')) {
    *error = "no display was found (DISPLAY and WAYLAND_DISPLAY are unset, or the display cannot be reached)";
    return false;
  }
  SDL_Window* window = SDL_CreateWindow(u8"Kovelin！アップデータ", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kWidth, kHeight, 0);
  window_ = window;
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  renderer_ = renderer;
  if (!renderer) {
    *error = SDL_GetError();
    return false;
  }
  text_ = std::make_unique<CTextPainter>(renderer);
  return true;
}

void CSdlDialogWindow::Pump(int milliseconds, std::vector<stDialogMessage>* out) {
  SDL_Event e;
  // A short wait keeps the log and the timer timely without spinning.
  if (SDL_WaitEventTimeout(&e, milliseconds)) {
    do {
      if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
        out->push_back({WM_CLOSE, 0, 0});
      } else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
        pressed_ = Inside(kButton, e.button.x, e.button.y);
      } else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
        if (pressed_ && Inside(kButton, e.button.x, e.button.y) && ItemEnabled(IDCANCEL))
          out->push_back({WM_COMMAND, IDCANCEL, 0});
        pressed_ = false;
      } else if (e.type == SDL_KEYDOWN && (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_RETURN)) {
        if (ItemEnabled(IDCANCEL)) out->push_back({WM_COMMAND, IDCANCEL, 0});
      }
    } while (SDL_PollEvent(&e));
  }
  Paint();
}

void CSdlDialogWindow::Paint() {
  SDL_Renderer* r = static_cast<SDL_Renderer*>(renderer_);
  CTextPainter& text = *text_;
  // The button before the log: the worker writes its last log line before the button turns to "close", so a
  // picture with that button holds the whole log.
  const std::string label = ItemText(IDCANCEL);
  const bool enabled = ItemEnabled(IDCANCEL);
  Fill(r, {0, 0, kWidth, kHeight}, 240, 240, 240);
  Fill(r, kLogBox, 255, 255, 255);
  Frame(r, kLogBox, 130);
  const std::vector<std::string> log = SplitLog(ItemText(kLogEditId));
  const int inner = kLogBox.x + kLogBox.w - 6;
  const int room = (kLogBox.h - 8) / text.LineHeight();
  int used = 0;
  size_t first = log.size();
  while (first > 0) {
    int n = text.Draw(log[first - 1], kLogBox.x + 6, 0, inner, {0, 0, 0, 255}, false);
    if (used + n > room) break;
    used += n;
    --first;
  }
  int y = kLogBox.y + 4;
  for (size_t i = first; i < log.size(); ++i)
    y += text.LineHeight() * text.Draw(log[i], kLogBox.x + 6, y, inner, {0, 0, 0, 255});

  uint64_t received = 0, total = 0;
  Progress(&received, &total);
  if (total > 0 && label != "閉じる") {
    Frame(r, kBar, 160);
    SDL_Rect done = kBar;
    done.w = static_cast<int>(static_cast<double>(kBar.w) * std::min<uint64_t>(received, total) / total);
    Fill(r, done, 40, 120, 210);
  }
  const bool lit = pressed_ && enabled;
  Fill(r, kButton, lit ? 205 : 225, lit ? 228 : 225, lit ? 247 : 225);
  Frame(r, kButton, enabled ? 80 : 180);
  const uint8_t grey = enabled ? 0 : 150;
  text.Draw(label, kButton.x + (kButton.w - text.Width(label)) / 2, kButton.y + (kButton.h - text.LineHeight()) / 2,
            kWidth, {grey, grey, grey, 255});
  if (!shotWritten_ && !screenshot_.empty() && label == "閉じる") WriteScreenshot();
  SDL_RenderPresent(r);
}

void CSdlDialogWindow::WriteScreenshot() {
  shotWritten_ = true;
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  std::string error;
  bool ok = SDL_RenderReadPixels(static_cast<SDL_Renderer*>(renderer_), nullptr, SDL_PIXELFORMAT_ARGB8888,
                                 pixels.data(), kWidth * 4) == 0;
  if (!ok) error = SDL_GetError();
  // Written beside and renamed: whoever waits for the file never reads half of it.
  const std::string part = screenshot_ + ".part";
  ok = ok && GpuPng::Write(part, pixels.data(), kWidth, kHeight, 0, true, &error);
  if (ok && std::rename(part.c_str(), screenshot_.c_str()) != 0) {
    ok = false;
    error = std::strerror(errno);
  }
  if (!ok) {
    std::remove(part.c_str());
    std::fprintf(stderr, "KovelinUpdater: cannot write the screenshot %s: %s\n", screenshot_.c_str(), error.c_str());
  }
}

}  // namespace Updater
