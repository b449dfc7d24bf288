#pragma once
// The dialog layer started with metric-only fonts and a recording renderer, and input made the way the
// video backend makes it: key-down, the character message of Enter, Backspace, Tab and Escape, key-up;
// typed text as character messages of Shift-JIS bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/dialog/CDialog.h"
#include "engine/dialog/CDialogEditBox.h"
#include "engine/dialog/CDialogManager.h"
#include "engine/dialog/CMetricDialogFont.h"
#include "engine/dialog/CRecordingDialogRenderer.h"
#include "engine/dialog/VeskDialog.h"
#include "platform/video/WindowMessage.h"

class DialogTest : public testing::Test {
 protected:
  static constexpr int kLineHeight = 20;  // metric font: 10 pixels per ASCII character, 20 per kanji

  void SetUp() override {
    VeskDialog::Reset();
    VeskDialog::GetManager().SetFontFactory(
        [](const stVeskFontDesc& d) { return std::make_unique<CMetricDialogFont>(d.height); });
    ASSERT_TRUE(VeskDialog::Initialize());
    VeskDialog::SetRenderer(&renderer_);
    VeskDialog::SetFrameRateSource([] { return 0u; });  // no time passes: the caret stays lit
    font_ = VeskDialog::CreateFont(Desc(kLineHeight));
    ASSERT_EQ(font_, 1);
  }
  void TearDown() override { VeskDialog::Reset(); }

  static stVeskFontDesc Desc(int height, std::u16string face = u"小夏", uint32_t weight = 400) {
    stVeskFontDesc d;
    d.height = height;
    d.weight = weight;
    d.quality = 5;
    d.faceName = std::move(face);
    return d;
  }

  // A dialog at (x, y) whose events are recorded.
  int NewDialog(int x = 0, int y = 0) {
    return VeskDialog::Create(x, y, 1024, 576, [this](uint32_t e, int32_t id) { events_.emplace_back(e, id); });
  }
  // An edit box 200 x 26 at (0, 40 * id) holding `text`.
  void AddBox(int dialog, int32_t id, const char16_t* text = u"") {
    ASSERT_TRUE(VeskDialog::AddEditBox(dialog, id, text, 0, 40 * id, 200, 26, font_, 0xFFFFFFFF, false));
  }
  CDialogEditBox* Box(int dialog, int32_t id) {
    CDialog* d = VeskDialog::GetManager().GetDialog(dialog);
    return d != nullptr ? static_cast<CDialogEditBox*>(d->FindControl(id)) : nullptr;
  }
  CDialogControl* Control(int dialog, int32_t id) {
    CDialog* d = VeskDialog::GetManager().GetDialog(dialog);
    return d != nullptr ? d->FindControl(id) : nullptr;
  }

  static bool Send(uint32_t msg, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return VeskDialog::MsgProc(stWindowMessage{msg, wparam, lparam});
  }
  static void KeyDown(uint32_t vk) {
    Send(WM_KEYDOWN, vk, 1);
    int c = 0;
    if (vk == VK_RETURN) c = 13;
    if (vk == VK_BACK) c = 8;
    if (vk == VK_TAB) c = 9;
    if (vk == VK_ESCAPE) c = 27;
    if (c != 0 && !VeskDialog::GetManager().IsControlDown()) Send(WM_CHAR, static_cast<uintptr_t>(c), 1);
  }
  static void KeyUp(uint32_t vk) { Send(WM_KEYUP, vk, static_cast<intptr_t>(1) | KF_REPEAT | KF_UP); }
  static void Key(uint32_t vk) {
    KeyDown(vk);
    KeyUp(vk);
  }
  static void ShiftKey(uint32_t vk) {
    KeyDown(VK_SHIFT);
    Key(vk);
    KeyUp(VK_SHIFT);
  }
  // Shift-JIS bytes (narrow literals are Shift-JIS here), one character message each.
  static void Type(const std::string& sjis) {
    for (unsigned char b : sjis) Send(WM_CHAR, b, 1);
  }
  static void Mouse(uint32_t msg, int x, int y, uintptr_t keys = 0) { Send(msg, keys, MakeLParam(x, y)); }
  static void Click(int x, int y) {
    Mouse(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x, y);
  }
  static void Editing(const char* utf8, int cursor, int selection = 0) {
    stTextEvent e;
    e.kind = stTextEvent::eKind::Editing;
    e.utf8 = utf8;
    e.cursor = cursor;
    e.selection = selection;
    VeskDialog::OnTextEvent(e);
  }
  static void Input(const char* utf8) {
    stTextEvent e;
    e.kind = stTextEvent::eKind::Input;
    e.utf8 = utf8;
    VeskDialog::OnTextEvent(e);
  }

  std::vector<std::pair<uint32_t, int32_t>> TakeEvents() { return std::exchange(events_, {}); }

  CRecordingDialogRenderer renderer_;
  int font_ = 0;
  std::vector<std::pair<uint32_t, int32_t>> events_;
};
