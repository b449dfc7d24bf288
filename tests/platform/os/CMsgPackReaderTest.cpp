/*
 * Feeds hand-built MessagePack bytes to CMsgPackReader and checks both what it accepts and the
 * exact wording of what it refuses. Parse judges the input against stMsgPackLimits first; only
 * after it succeeds does Root() give a CMsgPackValue from which elements, keys and typed values
 * are read. The tests follow that path: bounds and error texts of Parse, then type and range
 * checks of single reads, then navigation through a nested value. Bytes builds the inputs, and
 * ReadAs turns a typed read into a table entry.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/os/CMsgPackReader.h"

namespace {

// Takes ints so that bytes such as 0xC1 can be listed without a cast. The result carries its own
// length, so zero bytes inside a value are kept.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Small bounds, so that each limit is easy to reach; the defaults resolve their 0s against the input.
stMsgPackLimits Small() {
  stMsgPackLimits limits;
  limits.maxInputBytes = 16;
  // For a map this counts pairs: 0x84 announces four pairs and is reported as 4 elements, although
  // eight values follow.
  limits.maxElements = 3;
  limits.maxStringBytes = 4;
  // Depth counts nested arrays and maps together, not the scalars in them: [[1]] fits in 2, while
  // [[[1]]] and {1: {1: [1]}} do not.
  limits.maxDepth = 2;
  return limits;
}

TEST(MsgPackReader, EveryBoundRefusesTheWholeInputWithItsReason) {
  stMsgPackLimits trailing = Small();
  // With this set, Parse stops judging after the first value, so the 0xC1 behind 0x01 is not an
  // error.
  trailing.allowTrailing = true;
  // The first row sits exactly on two bounds, with depth 2 and a 4-byte string. The rows with
  // default limits claim 4294967295 elements or bytes in a 6-byte input. An element needs at least
  // one byte, so the array is refused with the input size as its bound, "at most 6"; the string is
  // reported as truncated instead.
  const struct {
    const char* what;
    std::string bytes;
    stMsgPackLimits limits;
    CMsgPackReader::eError error;
    const char* text;
  } cases[] = {
      {"within every bound", Bytes({0x92, 0x91, 0x01, 0xA4, 'a', 'b', 'c', 'd'}), Small(), CMsgPackReader::kOk, ""},
      {"too deep", Bytes({0x91, 0x91, 0x91, 0x01}), Small(), CMsgPackReader::kTooDeep, "nested deeper than 2"},
      {"too deep in a map", Bytes({0x81, 0x01, 0x81, 0x01, 0x91, 0x01}), Small(), CMsgPackReader::kTooDeep,
       "nested deeper than 2"},
      {"array too long", Bytes({0x94, 1, 2, 3, 4}), Small(), CMsgPackReader::kTooLong,
       "an array of 4 elements (at most 3)"},
      {"map too long", Bytes({0x84, 1, 1, 2, 2, 3, 3, 4, 4}), Small(), CMsgPackReader::kTooLong,
       "a map of 4 elements (at most 3)"},
      {"string too long", Bytes({0xA5, 'a', 'b', 'c', 'd', 'e'}), Small(), CMsgPackReader::kTooLong,
       "a string of 5 bytes (at most 4)"},
      {"byte string too long", Bytes({0xC4, 0x05, 1, 2, 3, 4, 5}), Small(), CMsgPackReader::kTooLong,
       "a byte string of 5 bytes (at most 4)"},
      {"a count no input can back", Bytes({0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), stMsgPackLimits(),
       CMsgPackReader::kTooLong, "an array of 4294967295 elements (at most 6)"},
      {"a string no input can back", Bytes({0xDB, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), stMsgPackLimits(),
       CMsgPackReader::kTruncated, "the input ends inside the value"},
      {"truncated", Bytes({0x93, 0x01}), Small(), CMsgPackReader::kTruncated, "the input ends inside the value"},
      {"truncated string", Bytes({0xA3, 'a'}), Small(), CMsgPackReader::kTruncated,
       "the input ends inside the value"},
      {"empty", "", Small(), CMsgPackReader::kTruncated, "the input ends inside the value"},
      {"not MessagePack", Bytes({0xC1}), Small(), CMsgPackReader::kBadByte, "not MessagePack: a bad byte at offset 0"},
      {"a bad byte inside", Bytes({0x92, 0x01, 0xC1}), Small(), CMsgPackReader::kBadByte,
       "not MessagePack: a bad byte at offset 2"},
      {"trailing bytes", Bytes({0x01, 0x02, 0x03}), Small(), CMsgPackReader::kTrailing, "2 bytes after the value"},
      {"trailing bytes allowed, even bad ones", Bytes({0x01, 0xC1}), trailing, CMsgPackReader::kOk, ""},
      {"input too large", std::string(17, '\x01'), Small(), CMsgPackReader::kInputTooLarge,
       "the input has 17 bytes (at most 16)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CMsgPackReader reader;
    // The length is passed separately, so zero bytes do not end the input and the "empty" row is a
    // valid pointer with size 0.
    EXPECT_EQ(reader.Parse(c.bytes.data(), c.bytes.size(), c.limits), c.error == CMsgPackReader::kOk);
    EXPECT_EQ(reader.Error(), c.error);
    EXPECT_EQ(reader.ErrorText(), c.text);
    // A refused input exposes no partial value: in the row with a bad byte at offset 2, the 1 read
    // before it is not reachable either.
    EXPECT_EQ(reader.Root().Present(), c.error == CMsgPackReader::kOk);
  }
}

TEST(MsgPackReader, ErrorTextsNameTheInputAndTheValue) {
  stMsgPackLimits limits;
  // The two names replace "input" and "value" in the messages, so a caller's error can speak of
  // its own file and record.
  limits.inputName = "file";
  limits.valueName = "stage record";
  CMsgPackReader reader;
  // Announces an array of two elements but holds only one, so the input ends too early.
  const std::string cut = Bytes({0x92, 0x01});
  EXPECT_FALSE(reader.Parse(cut.data(), cut.size(), limits));
  EXPECT_EQ(reader.ErrorText(), "the file ends inside the stage record");
  const std::string extra = Bytes({0x01, 0x02});
  EXPECT_FALSE(reader.Parse(extra.data(), extra.size(), limits));
  EXPECT_EQ(reader.ErrorText(), "1 bytes after the stage record");
  // A refused input leaves nothing of an earlier one.
  const std::string good = Bytes({0x01});
  // This success puts a value into the reader; without it the next failure would have nothing to
  // clear and the Root() check would prove little.
  ASSERT_TRUE(reader.Parse(good.data(), good.size(), limits));
  EXPECT_FALSE(reader.Parse(cut.data(), cut.size(), limits));
  EXPECT_FALSE(reader.Root().Present());
  // A null pointer with a non-zero length must be refused with some reason; the wording is left
  // open here.
  EXPECT_FALSE(reader.Parse(nullptr, 4, limits));
  EXPECT_FALSE(reader.ErrorText().empty());
}

using ReadFn = std::function<bool(const CMsgPackValue&, std::string*)>;
// Wraps a typed read for the table; T selects which Read is called. A read that succeeds with
// another value than want puts its own text in why and returns false, so the row fails with a
// telling message. In rows that expect a refusal, want plays no part.
template <class T> ReadFn ReadAs(T want) {
  return [want](const CMsgPackValue& v, std::string* why) {
    T got{};
    return v.Read(&got, why) && (got == want || (*why = "read a different value", false));
  };
}

// Integers are judged by value and not by how they are encoded: 5 written as a signed 8-bit
// integer reads as an int32. The limits are tried one step outside: 0xCE 0x80 0 0 0 is 2147483648,
// one above INT32_MAX, and the 0xD3 row is -2147483649, one below INT32_MIN. Kinds do not convert,
// so the integer 1 is neither a bool nor a float. The float64 row 0x48 0x10 is 2^130, finite as a
// double but too large for a float.
TEST(MsgPackReader, TypedReadsCheckTypeAndRange) {
  // ReadStringOrBytes is a method of its own, not a Read overload, so ReadAs cannot wrap it. Both
  // of its succeeding and failing rows share the fixed expectation "ab".
  const ReadFn readText = [](const CMsgPackValue& v, std::string* why) {
    std::string s;
    return v.ReadStringOrBytes(&s, why) && (s == "ab" || (*why = "read " + s, false));
  };
  const struct {
    const char* what;
    std::string bytes;  // one value, read as element 0 of [value]
    ReadFn read;
    const char* why;    // "" when the read succeeds
  } cases[] = {
      {"int32 from a positive fixint", Bytes({0x05}), ReadAs<int32_t>(5), ""},
      {"int32 from a signed 8-bit encoding of a positive value", Bytes({0xD0, 0x05}), ReadAs<int32_t>(5), ""},
      {"int32 at its minimum", Bytes({0xD2, 0x80, 0, 0, 0}), ReadAs<int32_t>(INT32_MIN), ""},
      {"int32 above its maximum", Bytes({0xCE, 0x80, 0, 0, 0}), ReadAs<int32_t>(0),
       "must be a 32-bit integer, found a larger integer"},
      {"int32 below its minimum", Bytes({0xD3, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}), ReadAs<int32_t>(0),
       "must be a 32-bit integer, found a smaller integer"},
      {"int32 from a float", Bytes({0xCA, 0x3F, 0xC0, 0, 0}), ReadAs<int32_t>(0), "must be an integer, found a float"},
      {"int32 from nil", Bytes({0xC0}), ReadAs<int32_t>(0), "must be an integer, found nil"},
      {"int8 of 128", Bytes({0xCC, 0x80}), ReadAs<int8_t>(0), "must be an 8-bit integer, found a larger integer"},
      {"int8 of -128", Bytes({0xD0, 0x80}), ReadAs<int8_t>(-128), ""},
      {"uint8 of -1", Bytes({0xFF}), ReadAs<uint8_t>(0), "must be an unsigned 8-bit integer, found a negative integer"},
      {"uint8 of 256", Bytes({0xCD, 0x01, 0x00}), ReadAs<uint8_t>(0),
       "must be an unsigned 8-bit integer, found a larger integer"},
      {"uint16 at its maximum", Bytes({0xCD, 0xFF, 0xFF}), ReadAs<uint16_t>(0xFFFF), ""},
      {"uint32 of 2^32", Bytes({0xCF, 0, 0, 0, 1, 0, 0, 0, 0}), ReadAs<uint32_t>(0),
       "must be an unsigned 32-bit integer, found a larger integer"},
      {"uint64 at its maximum", Bytes({0xCF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       ReadAs<uint64_t>(UINT64_MAX), ""},
      {"int64 from a large unsigned", Bytes({0xCF, 0x80, 0, 0, 0, 0, 0, 0, 0}), ReadAs<int64_t>(0),
       "must be a 64-bit integer, found a larger integer"},
      {"bool", Bytes({0xC3}), ReadAs<bool>(true), ""},
      {"bool from an integer", Bytes({0x01}), ReadAs<bool>(false), "must be a boolean, found an integer"},
      {"float from float32", Bytes({0xCA, 0x3F, 0xC0, 0, 0}), ReadAs<float>(1.5f), ""},
      {"float from float64", Bytes({0xCB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}), ReadAs<float>(1.5f), ""},
      {"float from an integer", Bytes({0x01}), ReadAs<float>(0), "must be a float, found an integer"},
      {"float that is NaN", Bytes({0xCA, 0x7F, 0xC0, 0, 0}), ReadAs<float>(0),
       "must be a finite float, found an infinity, NaN or huge value"},
      {"float beyond a float's range", Bytes({0xCB, 0x48, 0x10, 0, 0, 0, 0, 0, 0}), ReadAs<float>(0),
       "must be a finite float, found an infinity, NaN or huge value"},
      {"string", Bytes({0xA2, 'a', 'b'}), ReadAs<std::string>("ab"), ""},
      {"string from a byte string", Bytes({0xC4, 0x02, 'a', 'b'}), ReadAs<std::string>(""),
       "must be a string, found a byte string"},
      {"string or bytes from a byte string", Bytes({0xC4, 0x02, 'a', 'b'}), readText, ""},
      {"string or bytes from an array", Bytes({0x90}), readText, "must be a string, found an array"},
      {"an array", Bytes({0x90}), [](const CMsgPackValue& v, std::string* why) { return v.ExpectArray(why); }, ""},
      {"an array from a map", Bytes({0x80}),
       [](const CMsgPackValue& v, std::string* why) { return v.ExpectArray(why); }, "must be an array, found a map"},
      {"a map from an extension", Bytes({0xD4, 0x01, 0x00}),
       [](const CMsgPackValue& v, std::string* why) { return v.ExpectMap(why); },
       "must be a map, found an extension"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // 0x91 opens an array of one element, so the value under test is reached through Root()[0] and
    // not as the root itself.
    const std::string bytes = Bytes({0x91}) + c.bytes;
    CMsgPackReader reader;
    ASSERT_TRUE(reader.Parse(bytes.data(), bytes.size())) << reader.ErrorText();
    std::string why;
    // The expected result follows from the text: an empty why means the read must succeed, and the
    // next check then requires that it left why empty.
    EXPECT_EQ(c.read(reader.Root()[0], &why), *c.why == '\0');
    EXPECT_EQ(why, c.why);
  }
}

TEST(MsgPackReader, ValuesAreViewsThatOutliveTheInputBytes) {
  // [1, {"k": [nil]}, "s"] followed by two bytes that are left unread.
  std::string bytes = Bytes({0x93, 0x01, 0x81, 0xA1, 'k', 0x91, 0xC0, 0xA1, 's', 0xC1, 0xC1});
  stMsgPackLimits limits;
  // Needed because the two 0xC1 bytes at the end would otherwise make Parse refuse the input.
  limits.allowTrailing = true;
  CMsgPackReader reader;
  ASSERT_TRUE(reader.Parse(bytes.data(), bytes.size(), limits)) << reader.ErrorText();
  // 11 bytes went in and the value takes 9, so a caller can find where the unread rest begins.
  EXPECT_EQ(reader.Consumed(), bytes.size() - 2);
  // The size stays the same, so the old bytes are overwritten with zeros; a value that still
  // pointed into them would give wrong strings below.
  bytes.assign(bytes.size(), '\0');  // the value keeps copies of what it needs

  const CMsgPackValue root = reader.Root();
  // Text() writes nil as null and quotes strings, in the manner of JSON.
  EXPECT_EQ(root.Text(), "[1,{\"k\":[null]},\"s\"]");
  ASSERT_EQ(root.Size(), 3u);
  const CMsgPackValue map = root[1];
  ASSERT_EQ(map.Size(), 1u);
  std::string key;
  ASSERT_TRUE(map.Key(0).Read(&key));
  EXPECT_EQ(key, "k");
  // Key and Value take a position in the map, not a key to look up; the [0] then indexes the array
  // found there.
  EXPECT_TRUE(map.Value(0)[0].IsNil());
  std::string s;
  ASSERT_TRUE(root[2].Read(&s));
  EXPECT_EQ(s, "s");

  // Past the end, or into what is no container: absent, and every read of it fails.
  for (const CMsgPackValue& absent : {root[3], root[0][0], map.Key(1), map.Value(1), root.Key(0), CMsgPackValue()}) {
    // root has 3 elements, so root[3] is one past the end; root[0] is the integer 1 and cannot be
    // indexed; root is an array and has no keys. Such steps give an absent value instead of
    // failing, so a chain of lookups needs only one check at its end.
    EXPECT_FALSE(absent.Present());
    EXPECT_EQ(absent.Type(), CMsgPackValue::kAbsent);
    EXPECT_EQ(absent.Size(), 0u);
    // Preset to show that a failed read leaves the destination alone.
    int32_t v = 7;
    std::string why;
    EXPECT_FALSE(absent.Read(&v, &why));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(why, "must be an integer, found nothing");
  }
}

}  // namespace
