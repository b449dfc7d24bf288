// The message-body codec: byte forms checked against Debian's python3-msgpack (old raw form) and zlib, and
// the decoder's treatment of short, long, mistyped and hostile bodies.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <msgpack.hpp>
#include <sstream>
#include <string>

#include "platform/net/NetDeflate.h"
#include "src/Network/CNet/CNetCodec.h"

namespace Network {
namespace {

// The loop variable is unsigned so that a byte above 0x7F gives a digit index of 0 to 15: 0xC3
// becomes "c3". The digits are lower case because the result is compared as text with what the
// reference script prints.
std::string Hex(const std::string& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Appending one byte at a time keeps zero bytes, which a string built from a plain literal would
// end at. Taking ints lets a value such as 0xC3 stand in the list without a cast.
std::string Bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}

// Shared by several cases and by the round trip. As a record it is an array of seven: 0x97, then
// 0x0A, true, 0x14, true, the all-ones number in five bytes, and two falses.
const stSyncNode kSync{10, true, 20, true, 0xFFFFFFFFu, false, false};

// The bytes first, first + 1, ... (`count` of them).
std::string Counting(int first, int count) {
  // With `first` 0 the string starts with a zero byte, so a key built here shows that byte strings
  // travel by their length and do not end at a zero.
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>(first + i);
  return s;
}

// These values take part in the bytes compared with the reference script, so a change here needs
// the same change there. The ports lie above 32767, where a signed 16-bit field would go wrong,
// and the user name is two characters of three UTF-8 bytes each.
stNodeInfo NodeInfo() {
  stNodeInfo n;
  n.natType = 3;
  n.globalIpv4 = "203.0.113.5";
  n.globalIpv6 = "2001:db8::1";
  n.globalIpv4Port = 40000;
  n.globalIpv6Port = 40001;
  n.localIpv4 = "192.168.1.2";
  n.localPort = 10800;
  n.hairpin = 1;
  n.uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  n.userName = u8"\u30ab\u30ca";
  n.playerFlag = 1;
  return n;
}

// Each case gives {plain, compressed}; the names match the reference script's.
using Encoded = std::pair<std::string, std::string>;
// The plain form is kept beside the compressed one so that a mismatch can be told apart: a packing
// error shows in both, a deflate difference in the second alone.
template <class T>
Encoded Both(const T& r) {
  return {EncodePlain(r), EncodeCompressed(r)};
}

// The keys tie this table to the script's output: a name printed there and absent here stops the
// test, and one present here alone shows in the final count. The values are functions, so a record
// is built and encoded under its own trace.
std::map<std::string, std::function<Encoded()>> Cases() {
  return {
      {"sync_node", [] { return Both(kSync); }},
      {"frame_packet",
       [] {
         // 300 does not fit one byte and is sent as 0xCD 0x01 0x2C. The literals hold no zero
         // byte, so their conversion to strings loses nothing.
         return Both(stFramePacket{300, {{1, "\x10\x20"}}, "\x01\x02\x03\x04\x05\x06\x07\xF8"});
       }},
      {"join_request",
       [] {
         // The last number has its top bit set, so a field handled as signed would pack
         // differently. The bytes of the first all differ, which exposes a wrong byte order.
         return Both(stJoinRequest{0x0123456789ABCDEFull, 0, 0xDEADBEEFu, "player", NodeInfo(), 0xC0FFEE01u,
                                   Counting(0, 32), 0xFEEDFACECAFEBEEFull, 0x8000000000000001ull});
       }},
      {"welcome",
       [] {
         stWelcome w{1234, {}, "host"};
         w.targets.push_back({2, -1, true, false, true, "198.51.100.7", 65535, true, false, 1, "guest",
                              std::string(32, 'k'), 0xFEDCBA9876543210ull});
         // -40000 lies below the signed 16-bit range and needs the 32-bit form, while the -1 above
         // fits one byte. The 40-byte text is past the 31 bytes whose length fits in the header
         // byte.
         w.targets.push_back({3, -40000, false, true, false, "", 0, false, true, 0, std::string(40, 'x'), "", 0});
         return Both(w);
       }},
      {"join_answer",
       [] {
         // 0xFE never occurs in valid UTF-8, so this key passes only if byte strings are packed as
         // they are.
         return Both(stJoinAnswer{1, std::string(32, '\xFE'), 0xFEDCBA9876543210ull});
       }},
      {"node_key",
       [] {
         return Both(stNodeKey{5, Counting(32, 32), 0x0123456789ABCDEFull});
       }},
      {"join_cookie",
       [] {
         return Both(stJoinCookie{0xFEEDFACECAFEBEEFull, 0xFFFFFFFFFFFFFFFFull});
       }},
      {"join_wait",
       [] {
         return Both(stJoinWait{3, 300, 0xFEEDFACECAFEBEEFull, 0x0123456789ABCDEFull});
       }},
      {"join_goodbye",
       [] {
         return Both(stJoinGoodbye{0xFEEDFACECAFEBEEFull, Counting(0, 32)});
       }},
      {"node_list",
       [] {
         stSyncNodeListMessage m{100, 3, {}};
         m.nodes[1] = kSync;
         // 128 is the first number that needs a prefix byte: 0xCC 0x80, where 127 is the single
         // byte 0x7F.
         m.nodes[2] = stSyncNode{0, false, 7, true, 128, true, true};
         return Both(m);
       }},
      {"announcement_32",
       [] {
         // 32 is the shortest length that leaves the one-byte header: 31 would be 0xBF, 32 is 0xDA
         // 0x00 0x20, since the old raw form has no 8-bit length.
         return Both(stNodeAnnouncement{3, std::string(32, 'y')});
       }},
      {"frame_list",
       [] {
         // Empty members still take their place in the array: the empty entry list is 0x90 and an
         // empty string 0xA0.
         return Both(stForceCloseAnswer{3, 1, 2, {{1, {{1, "ab"}, {-4, ""}}, ""}, {2, {}, std::string(8, 't')}}});
       }},
      {"force_close",
       [] {
         // The data of kind -5 is itself a packed record, {3, 7}, carried as an opaque three-byte
         // string. -128 is the lowest kind a signed byte holds, and the 300 bytes need a 16-bit
         // length.
         return Both(stForceCloseResult{2, 0, 1, {{5, {{-5, Bytes({0x92, 3, 7})}, {-128, std::string(300, 'z')}}}}, 6});
       }},
      {"lag_report",
       [] {
         return Both(stLagReport{70000, 0xFFFFFFFFu});
       }},
      {"stream_missing",
       [] {
         // The numbers sit on both sides of the size steps: 0 and 127 take one byte, 128 two, 300
         // and 65535 three.
         return Both(stStreamMissing{7, {0, 300, 65535, 127, 128}});
       }},
      {"report",
       [] {
         // 0x10000 is the first number past 16 bits, so it takes five bytes: 0xCE 0x00 0x01 0x00
         // 0x00.
         return Both(stConnectionReport{4, {{1, true, 12}, {2, false, 0x10000}}});
       }},
      {"node_added",
       [] {
         return Both(stNodeAdded{9, kSync, 4});
       }},
      {"node_slot_table",
       [] {
         return Both(stNodeSlotTable{{{1, 0}, {2, 1}, {9, 4}}, 0xDEADBEEFu});
       }},
  };
}

// The compressed forms are compared byte for byte, so the deflate settings must agree with the
// script's; a stream that merely inflates to the same body fails.
TEST(NetCodec, MatchesReferencePackerAndDeflate) {
  // The single quotes keep a path with spaces as one word for the shell that popen starts.
  const std::string cmd =
      std::string("'") + KV_PYTHON + "' '" + KV_SOURCE_DIR + "/tests/src/Network/codec_reference.py'";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  // The exit status is checked before the output is read, so a script that could not run is
  // reported as such, with what it printed, and not as missing cases.
  ASSERT_EQ(pclose(pipe), 0) << output;

  auto cases = Cases();
  std::istringstream lines(output);
  std::string name, plainHex, packedHex;
  size_t seen = 0;
  // Each case is three words separated by white space: the name, the plain hex and the compressed
  // hex.
  while (lines >> name >> plainHex >> packedHex) {
    SCOPED_TRACE(name);
    auto it = cases.find(name);
    // This has to stop the test, because the iterator is dereferenced next.
    ASSERT_NE(it, cases.end());
    const Encoded got = it->second();
    EXPECT_EQ(Hex(got.first), plainHex);
    EXPECT_EQ(Hex(got.second), packedHex);
    ++seen;
  }
  // Every printed name was found in the table, so a smaller count means that a case here has no
  // counterpart in the script.
  EXPECT_EQ(seen, cases.size());
}

TEST(NetCodec, KnownByteForms) {
  struct Case {
    const char* what;
    std::string got;
    std::string want;
  };
  // These forms are written out by hand and need no script. In the first, 0x92 opens an array of
  // two and 0xA3 a string of three bytes. Kinds are signed bytes: -5 is sent as 0xFB, which is 251
  // when read unsigned. In "message 9" the message number stands before the array and is not part
  // of it.
  const Case cases[] = {
      {"text abc", EncodePlain(stNodeAnnouncement{0, "abc"}), Bytes({0x92, 0, 0xA3, 'a', 'b', 'c'})},
      {"text of 32", EncodePlain(stNodeAnnouncement{0, std::string(32, 'q')}).substr(2, 3), Bytes({0xDA, 0, 0x20})},
      {"u16 300", EncodePlain(stStreamComplete{300}), Bytes({0x91, 0xCD, 0x01, 0x2C})},
      {"u32 70000", EncodePlain(stU32Record{70000}), Bytes({0x91, 0xCE, 0x00, 0x01, 0x11, 0x70})},
      {"kind 255", EncodePlain(stFrameData{-1, ""}), Bytes({0x92, 0xFF, 0xA0})},
      {"kind 251", EncodePlain(stFrameData{-5, ""}), Bytes({0x92, 0xFB, 0xA0})},
      {"sync node", EncodePlain(kSync),
       Bytes({0x97, 0x0A, 0xC3, 0x14, 0xC3, 0xCE, 0xFF, 0xFF, 0xFF, 0xFF, 0xC2, 0xC2})},
      {"message 9",
       MakePlainMessage(9, stFramePacket{300, {{1, Bytes({0x10, 0x20})}}, Bytes({1, 2, 3, 4, 5, 6, 7, 8})}),
       Bytes({0x09, 0x93, 0xCD, 0x01, 0x2C, 0x91, 0x92, 0x01, 0xA2, 0x10, 0x20, 0xA8, 1, 2, 3, 4, 5, 6, 7, 8})},
      {"kind 252 data", EncodePlain(stByteRecord{3}), Bytes({0x91, 0x03})},
      {"kind 251 data", EncodePlain(stStartData{3, 7}), Bytes({0x92, 0x03, 0x07})},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.got), Hex(c.want)) << c.what;
}

TEST(NetCodec, RoundTripsEveryFormThroughCompression) {
  stWelcome w{77, {{5, 2, true, true, false, "::ffff:127.0.0.1", 10800, true, false, 1, "n", ""}}, "host"};
  const std::string body = MakeCompressedMessage(6, w);
  ASSERT_EQ(static_cast<uint8_t>(body[0]), 6);
  // The message number is the first byte and is not compressed, so the decoder starts one byte
  // after it.
  const stWelcome back = DecodeCompressed<stWelcome>(body.data() + 1, body.size() - 1);
  EXPECT_EQ(back.token, 77u);
  ASSERT_EQ(back.targets.size(), 1u);
  EXPECT_EQ(back.targets[0].host, "::ffff:127.0.0.1");
  EXPECT_EQ(back.targets[0].port, 10800);
  EXPECT_EQ(back.hostUserName, "host");

  // Node 200 has a key above 127, which takes two bytes, and a node left at its defaults, whose
  // all-ones start frame must come back unchanged.
  stSyncNodeListMessage m{5, 2, {{1, kSync}, {200, stSyncNode{}}}};
  const std::string plain = EncodePlain(m);
  const auto decoded = DecodePlain<stSyncNodeListMessage>(plain.data(), plain.size());
  ASSERT_EQ(decoded.nodes.size(), 2u);
  EXPECT_EQ(decoded.nodes.at(1).inputFrame, 20u);
  EXPECT_EQ(decoded.nodes.at(200).startFrame, 0xFFFFFFFFu);
}

TEST(NetCodec, ShortAndLongRecordsKeepDefaultsOrIgnoreTheRest) {
  // An array of one where the record has more fields: the stream id is read and the size keeps its
  // default of 0.
  const std::string shorter = Bytes({0x91, 0x05});
  const auto s = DecodePlain<stStreamStart>(shorter.data(), shorter.size());
  EXPECT_EQ(s.streamId, 5);
  EXPECT_EQ(s.size, 0u);
  // An array of four: the third element lands in lastChunk and the fourth, 8, is passed over.
  const std::string longer = Bytes({0x94, 0x05, 0x06, 0x07, 0x08});
  const auto l = DecodePlain<stStreamStart>(longer.data(), longer.size());
  EXPECT_EQ(l.lastChunk, 7);
  const std::string entry = Bytes({0x91, 0x2A});
  const auto e = DecodePlain<stSyncNode>(entry.data(), entry.size());
  EXPECT_EQ(e.startFrame, 42u);
  EXPECT_EQ(e.inputFrame, 0xFFFFFFFFu);  // missing frames stay unarmed
  // A join request of an old peer has no room key: it reads as 0.
  stJoinRequest old{7, 0, 9, "old", NodeInfo(), 0, "", 0};
  std::string fiveOfSix = EncodePlain(old);
  // Fails here if the record no longer has nine fields, since the cut below relies on that number.
  ASSERT_EQ(static_cast<uint8_t>(fiveOfSix[0]), 0x99);
  // The low four bits of this byte are the element count, so 0x99 becomes 0x95 and the decoder
  // expects five elements.
  fiveOfSix[0] = static_cast<char>(0x95);
  fiveOfSix.resize(fiveOfSix.size() - 4);  // the room key 0, the empty key, the cookie 0, the echo 0: a byte each
  const auto j = DecodePlain<stJoinRequest>(fiveOfSix.data(), fiveOfSix.size());
  EXPECT_EQ(j.token, 9u);
  EXPECT_EQ(j.userName, "old");
  EXPECT_EQ(j.roomKey, 0u);
  // The trailing bytes after the first value are ignored.
  const std::string trailing = Bytes({0x91, 0x05, 0xC1, 0xC1});
  EXPECT_EQ(DecodePlain<stStreamComplete>(trailing.data(), trailing.size()).streamId, 5);
}

// The echo of a join, in the request and in the host's answers before the key exchange: read back whole (the
// request through compression too), and as 0, which no joiner of this format sends, from an older format's
// record, one element shorter.
TEST(NetCodec, TheJoinEchoRoundTripsAndAnOlderFormatsRecordsReadNone) {
  constexpr uint64_t kEcho = 0x8877665544332211ull;
  // The plain bytes of `record` with its last element (the echo, 0: one byte) cut off.
  const auto withoutEcho = [](std::string plain) {
    // The cut removes exactly one byte, which is right only if the last element is 0; callers
    // therefore set the echo to 0 first.
    EXPECT_EQ(plain.back(), '\0');
    plain.pop_back();
    // Lowers the element count in the array header, for example 0x99 to 0x98. This works while a
    // record has fewer than 16 fields, when the count is part of the first byte.
    --plain[0];
    return plain;
  };
  stJoinRequest request{0x4B560001ull, 4, 9, "new", NodeInfo(), 5, Counting(0, 32), 0xFEEDFACECAFEBEEFull, kEcho};
  const std::string sent = EncodeCompressed(request);
  EXPECT_EQ(DecodeCompressed<stJoinRequest>(sent.data(), sent.size()).echo, kEcho);
  request.echo = 0;
  const std::string old = withoutEcho(EncodePlain(request));
  const auto r = DecodePlain<stJoinRequest>(old.data(), old.size());
  // The cookie is the field just before the echo, so its value shows that the cut took the echo
  // alone.
  EXPECT_EQ(r.cookie, 0xFEEDFACECAFEBEEFull);
  EXPECT_EQ(r.echo, 0u);

  const std::string cookie = EncodePlain(stJoinCookie{77, kEcho});
  EXPECT_EQ(DecodePlain<stJoinCookie>(cookie.data(), cookie.size()).echo, kEcho);
  const std::string oldCookie = withoutEcho(EncodePlain(stJoinCookie{77, 0}));
  const auto c = DecodePlain<stJoinCookie>(oldCookie.data(), oldCookie.size());
  EXPECT_EQ(c.cookie, 77u);
  EXPECT_EQ(c.echo, 0u);

  const std::string wait = EncodePlain(stJoinWait{kJoinWaitTurn, 2, 77, kEcho});
  EXPECT_EQ(DecodePlain<stJoinWait>(wait.data(), wait.size()).echo, kEcho);
  const std::string oldWait = withoutEcho(EncodePlain(stJoinWait{kJoinWaitTurn, 2, 77, 0}));
  const auto w = DecodePlain<stJoinWait>(oldWait.data(), oldWait.size());
  EXPECT_EQ(w.cookie, 77u);
  EXPECT_EQ(w.echo, 0u);
}

// A type_error means that the bytes were sound msgpack but did not fit the record. It is unrelated
// to unpack_error, so a body refused at the wrong stage fails the check.
template <class T>
void ExpectTypeError(const std::string& bytes, const char* what) {
  EXPECT_THROW(DecodePlain<T>(bytes.data(), bytes.size()), msgpack::type_error) << what;
}
// The counterpart for bytes that cannot be read as one whole msgpack value; exceptions derived
// from unpack_error count too.
template <class T>
void ExpectUnpackError(const std::string& bytes, const char* what) {
  EXPECT_THROW(DecodePlain<T>(bytes.data(), bytes.size()), msgpack::unpack_error) << what;
}

TEST(NetCodec, RejectsMistypedAndOutOfRangeValues) {
  ExpectTypeError<stNodeAnnouncement>(Bytes({0x92, 0xCD, 0x01, 0x00, 0xA0}), "u8 of 256");
  ExpectTypeError<stNodeAnnouncement>(Bytes({0x92, 0xFF, 0xA0}), "u8 of -1");
  ExpectTypeError<stNodeAnnouncement>(Bytes({0x92, 0x01, 0xC4, 0x01, 0x41}), "bin for a byte string");
  ExpectTypeError<stNodeAnnouncement>(Bytes({0x92, 0x01, 0x05}), "integer for a byte string");
  ExpectTypeError<stReportEntry>(Bytes({0x93, 0x01, 0x01, 0x00}), "integer for a bool");
  ExpectTypeError<stFrameData>(Bytes({0x92, 0xCC, 0x80, 0xA0}), "i8 of 128");
  // 0xFF7F as a signed 16-bit number is -129, one below the lowest signed byte.
  ExpectTypeError<stFrameData>(Bytes({0x92, 0xD1, 0xFF, 0x7F, 0xA0}), "i8 of -129");
  ExpectTypeError<stU32Record>(Bytes({0x91, 0xCF, 0, 0, 0, 1, 0, 0, 0, 0}), "u32 of 2^32");
  ExpectTypeError<stU32Record>(Bytes({0x05}), "not an array");
  ExpectTypeError<stU32Record>(Bytes({0x91, 0xCA, 0, 0, 0, 0}), "float");
  ExpectTypeError<stSyncNodeListMessage>(Bytes({0x93, 0, 0, 0x81, 0xCD, 0x01, 0x00, 0x90}), "map key 256");
  ExpectTypeError<stSyncNodeListMessage>(Bytes({0x93, 0, 0, 0x81, 0xFF, 0x90}), "negative map key");
  ExpectTypeError<stSyncNodeListMessage>(Bytes({0x93, 0, 0, 0x90}), "array for the map");
  // Other records pass over surplus elements, but this one refuses six.
  ExpectTypeError<stForceCloseResult>(Bytes({0x96, 0x02, 0x00, 0x01, 0x90, 0x00, 0x00}), "force-close result of 6");
  ExpectTypeError<stForceCloseResult>(Bytes({0x93, 0x02, 0x90, 0x07}), "force-close result of 3 (no part numbers)");
  // The accepted form has five elements: here index 1, count 3, an empty list and leave frame 7.
  const std::string five = Bytes({0x95, 0x02, 0x01, 0x03, 0x90, 0x07});
  const stForceCloseResult decoded = DecodePlain<stForceCloseResult>(five.data(), five.size());
  EXPECT_EQ(decoded.leaveFrame, 7u);
  EXPECT_EQ(decoded.index, 1u);
  EXPECT_EQ(decoded.count, 3u);
  ExpectTypeError<stJoinRequest>(Bytes({0x95, 0, 0, 0, 0xA0, 0x05}), "node information not a record");
}

TEST(NetCodec, RejectsBytesThatAreNotMsgpackOrCutShort) {
  ExpectUnpackError<stU32Record>(Bytes({0xC1}), "reserved byte");
  ExpectUnpackError<stU32Record>(Bytes({}), "empty");
  ExpectUnpackError<stU32Record>(Bytes({0x92, 0x01}), "array cut short");
  // The header announces 0xFFFFFFFF bytes and none follow; the array below does the same with its
  // elements.
  ExpectUnpackError<stNodeAnnouncement>(Bytes({0x92, 0x01, 0xDB, 0xFF, 0xFF, 0xFF, 0xFF}), "raw 32 of 4 GiB");
  ExpectUnpackError<stForceCloseAnswer>(Bytes({0x94, 0x02, 0x00, 0x01, 0xDD, 0xFF, 0xFF, 0xFF, 0xFF}),
                                        "array of 4 billion");
  // Each 0x91 opens an array of one that holds the next, 200 deep, and the innermost has no
  // element.
  ExpectUnpackError<stForceCloseAnswer>(std::string(200, '\x91'), "nesting bomb");
}

TEST(NetCodec, CompressedBodiesAreReadFromTheirFirst1024InflatedBytesOnly) {
  // The value ends inside the first 1024 inflated bytes: what follows is never looked at.
  std::string plain = EncodePlain(stStreamComplete{9}) + std::string(5000, '\xC1');
  // The value is the two bytes 0x91 0x09; the 5000 bytes after it are not valid msgpack and would
  // fail if they were parsed.
  std::string packed = NetDeflate::Compress(plain.data(), plain.size());
  EXPECT_EQ(DecodeCompressed<stStreamComplete>(packed.data(), packed.size()).streamId, 9);

  // A value longer than 1024 inflated bytes reads as cut short.
  const stNodeAnnouncement longText{1, std::string(1100, 'a')};
  // Packed, this is 1105 bytes: one for the array, one for the number, three for the text's header
  // and 1100 of text. The 1000-byte text below comes to 1005 and fits in 1024.
  packed = EncodeCompressed(longText);
  EXPECT_THROW(DecodeCompressed<stNodeAnnouncement>(packed.data(), packed.size()), msgpack::unpack_error);
  const stNodeAnnouncement fits{1, std::string(1000, 'a')};
  packed = EncodeCompressed(fits);
  EXPECT_EQ(DecodeCompressed<stNodeAnnouncement>(packed.data(), packed.size()).text.size(), 1000u);

  // A plain body where a compressed one belongs, and a damaged stream, fail.
  plain = EncodePlain(stStreamComplete{9});
  // A body that does not inflate gives the same exception as one cut short, so a caller meets one
  // error type for both.
  EXPECT_THROW(DecodeCompressed<stStreamComplete>(plain.data(), plain.size()), msgpack::unpack_error);
  packed = EncodeCompressed(stWelcome{1, {}, std::string(300, 'h')});
  packed.resize(packed.size() / 2);
  EXPECT_THROW(DecodeCompressed<stWelcome>(packed.data(), packed.size()), msgpack::unpack_error);
}

}  // namespace
}  // namespace Network
