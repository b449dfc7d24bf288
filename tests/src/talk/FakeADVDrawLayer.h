/*
 * Replaces drawing with bookkeeping: each drawing command formats its name and arguments into one
 * space-separated line, which Log appends to calls in call order. The queries for a valid
 * position, the right side, the countdown and a portrait leave no line, so asking them does not
 * disturb an expected list. A test sets countdown and portraits beforehand, runs the talk code,
 * then compares what Take returns. Since Take empties the list, each comparison covers just the
 * calls after the previous one.
 */
#pragma once
// A draw layer that records every call as a line of text ("PutChara 2 1") and answers as the game's does:
// positions 0 to 3, the right side from 2. The reveal countdown is whatever the test sets.
#include <string>
#include <vector>

#include "src/talk/ADVDrawLayer.h"

class CFakeADVDrawLayer : public ADVDrawLayer {
 public:
  using ADVDrawLayer::ADVDrawLayer;

  void LoadResources() override { Log("LoadResources"); }
  void Reset() override { Log("Reset"); }
  void ShowWindow() override { Log("ShowWindow"); }
  void HideWindow() override { Log("HideWindow"); }
  void UnhideWindow() override { Log("UnhideWindow"); }
  // The cast turns a negative position into a huge unsigned value, so one comparison checks both
  // ends: -1 and 4 fail, 3 passes.
  bool IsValidPosition(int position) override { return unsigned(position) < 4u; }
  void ShowMessage(int position, const std::string& text, int face, int minimumReveal) override {
    Log("ShowMessage " + std::to_string(position) + " " + text + " " + std::to_string(face) + " " +
        std::to_string(minimumReveal));
  }
  void PutChara(int position, bool active) override {
    Log("PutChara " + std::to_string(position) + " " + std::to_string(int(active)));
  }
  void DeleteChara(int position) override { Log("DeleteChara " + std::to_string(position)); }
  void ActivateChara(int position) override { Log("ActivateChara " + std::to_string(position)); }
  void InactivateChara(int position) override { Log("InactivateChara " + std::to_string(position)); }
  void ShowSelectMessage(const std::vector<std::string>& texts) override {
    std::string line = "ShowSelectMessage";
    for (const std::string& t : texts) line += " " + t;
    Log(line);
  }
  void HighlightSelect(int choice) override { Log("HighlightSelect " + std::to_string(choice)); }
  void UnhighlightSelect(int choice) override { Log("UnhighlightSelect " + std::to_string(choice)); }
  void ResetSelect() override { Log("ResetSelect"); }
  bool IsRightPosition(int position) override { return position > 1; }
  void ScrollHistory(bool towardNewer) override { Log("ScrollHistory " + std::to_string(int(towardNewer))); }
  void DrawHistory() override { Log("DrawHistory"); }
  void OpenHistory() override { Log("OpenHistory"); }
  void CloseHistory() override { Log("CloseHistory"); }
  void DrawBG(int picture) override { Log("DrawBG " + std::to_string(picture)); }
  int GetRevealCountdown() override { return countdown; }
  DrawObjectPtr GetCharaDrawObject(int position) override {
    // The range test comes before the index, so a position outside the four slots yields null
    // instead of reading past the array.
    return unsigned(position) < 4u ? portraits[position] : nullptr;
  }

  // The calls since the last Take, then forgets them.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    // Swapping with the empty local hands the lines over without copying and leaves calls empty.
    out.swap(calls);
    return out;
  }

  std::vector<std::string> calls;
  int countdown = 0;
  DrawObjectPtr portraits[4];

 private:
  void Log(std::string line) { calls.push_back(std::move(line)); }
};
