// The shared network pieces: typed-name tests, UUID texts, the settings setters and the per-run state
// operations of the transport's callbacks.
#include <gtest/gtest.h>

#include "Network/CNet/CNet.h"
#include "Network/CNet/CNetGlue.h"
#include "Network/CNet/CNetText.h"
#include "stage/CIngameConstant.h"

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

TEST(NetGlue, SettersReachTheTransport) {
  CNet net;
  SetNetworkPort(net, 10800);
  SetNetworkUserName(net, u"\u30ab\u30ca");
  SetNetworkProductCode(net, 42);
  EXPECT_EQ(net.ownNodeInfo.localPort, 10800);
  EXPECT_EQ(net.ownNodeInfo.globalIpv6Port, 10800);
  EXPECT_EQ(net.ownNodeInfo.userName, u8"\u30ab\u30ca");
  EXPECT_EQ(net.ownNodeInfo.userName.size(), 6u);  // three bytes a kana
  EXPECT_EQ(net.productCode, 42u);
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
  EXPECT_EQ(Utf8ToWide("\xC3"), u"\uFFFD");          // cut sequence
  EXPECT_EQ(Utf8ToWide("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(ConvertToUtf8(std::u16string(1, char16_t(0xD800))), u8"\uFFFD");
  EXPECT_EQ(CapUtf8(u8"\u30ab\u30ab", 4), u8"\u30ab");  // never inside a sequence
  EXPECT_EQ(CapUtf8("abc", 10), "abc");
}

}  // namespace
}  // namespace Network
