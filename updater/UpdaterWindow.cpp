// The updater's window: a small SDL2 window of its own (the updater stands on the platform alone) with the
// log, the download's progress and one button: "キャンセル" while the worker runs, "閉じる" after it.
// Closing the window asks for a cancel and, once the worker is done, ends the window.
#include <SDL.h>

#include <map>
#include <memory>

#include "platform/font/CFontFaceRegistry.h"
#include "platform/font/CGlyphFace.h"
#include "platform/os/TextEncoding.h"
#include "updater/DialogEvent.h"
#include "updater/UpdaterApp.h"

namespace Updater {

namespace {

constexpr int kWidth = 610;
constexpr int kHeight = 286;
constexpr SDL_Rect kLogBox = {10, 10, kWidth - 20, 214};
constexpr SDL_Rect kBar = {10, 232, kWidth - 20, 6};
constexpr SDL_Rect kButton = {kWidth - 95, kHeight - 36, 85, 26};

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

void Fill(SDL_Renderer* r, const SDL_Rect& rect, uint8_t red, uint8_t green, uint8_t blue) {
  SDL_SetRenderDrawColor(r, red, green, blue, 255);
  SDL_RenderFillRect(r, &rect);
}

void Frame(SDL_Renderer* r, const SDL_Rect& rect, uint8_t grey) {
  SDL_SetRenderDrawColor(r, grey, grey, grey, 255);
  SDL_RenderDrawRect(r, &rect);
}

void Paint(SDL_Renderer* r, CTextPainter& text, const DialogEvent& dialog, bool pressed) {
  Fill(r, {0, 0, kWidth, kHeight}, 240, 240, 240);
  Fill(r, kLogBox, 255, 255, 255);
  Frame(r, kLogBox, 130);
  // The newest lines that fit, as the read-only log scrolled to its end.
  const std::vector<std::string> log = dialog.LogLines();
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
  dialog.ProgressOf(&received, &total);
  if (total > 0 && !dialog.IsFinished()) {
    Frame(r, kBar, 160);
    SDL_Rect done = kBar;
    done.w = static_cast<int>(static_cast<double>(kBar.w) * std::min<uint64_t>(received, total) / total);
    Fill(r, done, 40, 120, 210);
  }

  const bool enabled = dialog.CancelEnabled();
  Fill(r, kButton, pressed && enabled ? 205 : 225, pressed && enabled ? 228 : 225, pressed && enabled ? 247 : 225);
  Frame(r, kButton, enabled ? 80 : 180);
  const std::string label = dialog.IsFinished() ? "閉じる" : "キャンセル";
  const uint8_t grey = enabled ? 0 : 150;
  text.Draw(label, kButton.x + (kButton.w - text.Width(label)) / 2,
            kButton.y + (kButton.h - text.LineHeight()) / 2, kWidth, {grey, grey, grey, 255});
  SDL_RenderPresent(r);
}

bool Inside(const SDL_Rect& rect, int x, int y) {
  return x >= rect.x && y >= rect.y && x < rect.x + rect.w && y < rect.y + rect.h;
}

}  // namespace

bool RunWindow(DialogEvent& dialog, const stRunOptions& options, std::string* error) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    return false;
  }
  SDL_Window* window = SDL_CreateWindow(u8"Kovelin！アップデータ", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kWidth, kHeight, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (!renderer) {
    *error = SDL_GetError();
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    return false;
  }
  {
    CTextPainter text(renderer);
    dialog.Start(options);
    bool pressed = false;
    while (!dialog.ShouldEnd()) {
      SDL_Event e;
      // A short wait keeps the log and the auto-close timely without spinning.
      if (SDL_WaitEventTimeout(&e, 50)) {
        do {
          if (e.type == SDL_QUIT ||
              (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
            dialog.OnClose();
          } else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
            pressed = Inside(kButton, e.button.x, e.button.y);
          } else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
            if (pressed && Inside(kButton, e.button.x, e.button.y) && dialog.CancelEnabled()) dialog.OnCancel();
            pressed = false;
          } else if (e.type == SDL_KEYDOWN && (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_RETURN)) {
            if (dialog.CancelEnabled()) dialog.OnCancel();
          }
        } while (SDL_PollEvent(&e));
      }
      Paint(renderer, text, dialog, pressed);
    }
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return true;
}

}  // namespace Updater
