#pragma once
// Where the world map and its pickers draw: squares cut from image slots and lines of text in font slots,
// in the order they are asked for. The screen form batches consecutive squares of one slot into one draw
// call; tests put a recording form in its place and look at what was drawn.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/Vertex2D.h"

class IStageSelectCanvas {
 public:
  virtual ~IStageSelectCanvas() = default;
  // One square of image slot `slot`: `source` in image pixels onto `destination` on the screen, turned by
  // `angle` (16-bit units) about its centre.
  virtual void Put(int slot, const stRect2D& source, const stRect2D& destination, uint32_t colour,
                   int32_t angle = 0) = 0;
  // One line of 8-bit text in font slot `font`, top-left at (x, y).
  virtual void Text(int font, const char* text, int x, int y, uint32_t colour) = 0;
};

// Draws on the screen through the image and font slot tables. Squares wait in their slot's batch until a
// square of another slot, a text, a full batch or Flush (the destructor flushes too).
class CScreenCanvas : public IStageSelectCanvas {
 public:
  CScreenCanvas() = default;
  ~CScreenCanvas() override { Flush(); }
  CScreenCanvas(const CScreenCanvas&) = delete;
  CScreenCanvas& operator=(const CScreenCanvas&) = delete;

  void Put(int slot, const stRect2D& source, const stRect2D& destination, uint32_t colour, int32_t angle = 0) override;
  void Text(int font, const char* text, int x, int y, uint32_t colour) override;
  void Flush();

 private:
  int open_ = -1;  // the slot whose batch is open
};

// Keeps everything for a test.
class CRecordingCanvas : public IStageSelectCanvas {
 public:
  struct stSquare {
    int slot;
    stRect2D source;
    stRect2D destination;
    uint32_t colour;
    int32_t angle;
  };
  struct stText {
    int font;
    std::string text;
    int x;
    int y;
    uint32_t colour;
  };
  void Put(int slot, const stRect2D& source, const stRect2D& destination, uint32_t colour, int32_t angle = 0) override {
    squares.push_back({slot, source, destination, colour, angle});
  }
  void Text(int font, const char* text, int x, int y, uint32_t colour) override {
    texts.push_back({font, text ? text : "", x, y, colour});
  }
  void Clear() {
    squares.clear();
    texts.clear();
  }
  std::vector<stSquare> squares;
  std::vector<stText> texts;
};

// ARGB white with `alpha` clamped to 0..255.
uint32_t StageSelectWhite(int32_t alpha);
