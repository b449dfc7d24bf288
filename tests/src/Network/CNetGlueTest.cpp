// The shared network pieces: typed-name tests, UUID texts, the settings setters, the menu buttons and the per-run state
// operations of the transport's callbacks.
#include <gtest/gtest.h>

#include <algorithm>

#include "src/Network/CNet/CNet.h"
#include "src/Network/CNet/CNetGlue.h"
#include "src/Network/CNet/CNetText.h"
#include "src/Network/CNetworkService.h"
#include "src/shell/ButtonState.h"
#include "src/shell/KeyMap.h"
#include "src/shell/VeskMain.h"
#include "src/stage/CIngameConstant.h"

namespace Network {
namespace {

TEST(NetGlue, TypedTextTests) {
  EXPECT_TRUE(IsAlnumText(u"Player01"));
  EXPECT_TRUE(IsAlnumText(u""));
  EXPECT_FALSE(IsAlnumText(u"a-b"));
  EXPECT_FALSE(IsAlnumText(u"\uFF21"));  // a full-width letter
  EXPECT_FALSE(IsValidUuidText(""));
  EXPECT_TRUE(IsValidUuidText("0f8fad5b-d9cb-469f-a165-70867728950e"));
  EXPECT_FALSE(IsValidUuidText("0f8fad5b-d9cb-469f-a165-70867728950"));
  EXPECT_FALSE(IsValidUuidText("not a uuid at all"));
}

TEST(NetGlue, SettersReachTheServiceAndTheTransport) {
  CNetworkService service;
  CNet net;
  SetNetworkPort(service, net, 10800);
  SetNetworkUserName(service, net, u"\u30ab\u30ca");
  SetNetworkProductCode(service, net, 42);
  const stNetworkSetting& s = service.Setting();
  EXPECT_EQ(s.port, 10800);
  EXPECT_EQ(s.mappedPort, 10800u);
  for (const stNodeInfo* info : std::vector<const stNodeInfo*>{&s.nodeInfo, &net.ownNodeInfo}) {
    EXPECT_EQ(info->localPort, 10800);
    EXPECT_EQ(info->globalIpv6Port, 10800);
    EXPECT_EQ(info->userName, u8"\u30ab\u30ca");
    EXPECT_EQ(info->userName.size(), 6u);  // three bytes a kana
  }
  EXPECT_EQ(net.userName, u"\u30ab\u30ca");
  EXPECT_EQ(net.productCode, 42u);
  EXPECT_EQ(service.productCode, 42u);
  EXPECT_EQ(service.Lobby().productCode, 42u);
}

TEST(NetGlue, ThePortIsLockedOnceTheNatCheckBegan) {
  CNetworkService service;
  CNet net;
  SetNetworkPort(service, net, 10800);
  for (int32_t state : {1, 3, 5}) {
    service.Setting().natCheckState = state;
    EXPECT_NO_THROW(SetNetworkPort(service, net, 10800)) << state;  // the same port: never refused
    try {
      SetNetworkPort(service, net, 10801);
      ADD_FAILURE() << "state " << state << " let the port change";
    } catch (const char* text) {
      EXPECT_STREQ(text, "初期化後にポート番号を変更することは出来きません");
    }
    EXPECT_EQ(service.Setting().port, 10800);
    EXPECT_EQ(service.Setting().nodeInfo.localPort, 10800);
    EXPECT_EQ(net.ownNodeInfo.localPort, 10800);
  }
  service.Setting().natCheckState = 0;  // the entry task resets the check before it changes the port
  SetNetworkPort(service, net, 10801);
  EXPECT_EQ(net.ownNodeInfo.localPort, 10801);
}

TEST(NetGlue, TheOneArgumentSettersUseTheGamesServiceAndTransport) {
  CNetworkService::ResetInstance();
  SetNetworkPort(10900);
  SetNetworkProductCode(7);
  EXPECT_EQ(CNetworkService::GetInstance().Setting().port, 10900);
  EXPECT_EQ(CNet::GetInstance().ownNodeInfo.localPort, 10900);
  EXPECT_EQ(CNet::GetInstance().productCode, 7u);
  CNetworkService::ResetInstance();
}

TEST(NetGlue, MultiByteTextIsShiftJis) {
  EXPECT_EQ(ConvertToMultiByte(u""), "");
  EXPECT_EQ(ConvertToMultiByte(u"Ab1"), "Ab1");
  EXPECT_EQ(ConvertToMultiByte(u"\u30ab\u30ca"), "\x83\x4a\x83\x69");  // two bytes a kana
  EXPECT_EQ(ConvertToMultiByte(u"\U0001F600"), "?");                   // none in the code page
}

TEST(NetGlue, MenuButtons) {
  constexpr uint8_t kDikZ = 0x2C, kDikX = 0x2D;
  const stPlayerKeyMap saved = KeyMaps()[0];
  ResetButtonStates();
  std::fill(PressedKeys(), PressedKeys() + kPressedKeyCount, 0);
  KeyMaps()[0].keys[4] = kDikZ;  // OK
  KeyMaps()[0].keys[5] = kDikX;  // cancel

  // Pad: every bit must go down this frame; a held button is not pressed again.
  KeyMaps()[0].useKeyboard = 0;
  ButtonStates()[0].pressed = BUTTON_OK;
  EXPECT_TRUE(IsMenuButtonPressed(BUTTON_OK));
  EXPECT_FALSE(IsMenuButtonPressed(BUTTON_OK | BUTTON_CANCEL));
  EXPECT_FALSE(IsMenuButtonPressed(0));
  ButtonStates()[0] = stButtonState{};
  ButtonStates()[0].held = BUTTON_OK;
  EXPECT_FALSE(IsMenuButtonPressed(BUTTON_OK));

  // Keyboard: the key of the highest bit, from this frame's pressed keys (the pad states do not count).
  KeyMaps()[0].useKeyboard = 1;
  ButtonStates()[0].pressed = BUTTON_OK;
  EXPECT_FALSE(IsMenuButtonPressed(BUTTON_OK));
  PressedKeys()[DikToVirtualKey(kDikZ)] = 1;
  EXPECT_TRUE(IsMenuButtonPressed(BUTTON_OK));
  EXPECT_FALSE(IsMenuButtonPressed(BUTTON_OK | BUTTON_CANCEL));  // the cancel key decides
  PressedKeys()[DikToVirtualKey(kDikX)] = 1;
  EXPECT_TRUE(IsMenuButtonPressed(BUTTON_OK | BUTTON_CANCEL));
  EXPECT_FALSE(IsMenuButtonPressed(0x8000));  // no button has that bit
  EXPECT_FALSE(IsMenuButtonPressed(0));

  std::fill(PressedKeys(), PressedKeys() + kPressedKeyCount, 0);
  ResetButtonStates();
  KeyMaps()[0] = saved;
}

TEST(NetGlue, SlotsOutsideTheFourAreRefused) {
  CIngameConstant::DestroyInstance();
  CIngameConstant& run = *CIngameConstant::Create();
  EXPECT_TRUE(SetNodeSlot(run, 2, 3));
  EXPECT_FALSE(SetNodeSlot(run, 3, 4));
  EXPECT_FALSE(SetNodeSlot(run, 3, -1));
  EXPECT_EQ(run.nodeSlots.size(), 1u);
  EXPECT_EQ(run.slotTaken[3], 1);
  AddAddingNode(run, 7);
  EXPECT_EQ(run.addingNodes.count(7), 1u);
  CIngameConstant::DestroyInstance();
}

TEST(NetText, Utf8AndUtf16) {
  EXPECT_EQ(ConvertToUtf8(u"A\u00e9\u30ab\U0001F600"), u8"A\u00e9\u30ab\U0001F600");
  EXPECT_EQ(Utf8ToWide(u8"A\u00e9\u30ab\U0001F600"), u"A\u00e9\u30ab\U0001F600");
  EXPECT_EQ(Utf8ToWide("\xC3"), u"\uFFFD");            // cut sequence
  EXPECT_EQ(Utf8ToWide("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(ConvertToUtf8(std::u16string(1, char16_t(0xD800))), u8"\uFFFD");
  EXPECT_EQ(CapUtf8(u8"\u30ab\u30ab", 4), u8"\u30ab");  // never inside a sequence
  EXPECT_EQ(CapUtf8("abc", 10), "abc");
}

}  // namespace
}  // namespace Network
