#pragma once
// What the game's background jobs throw and catch, by value: a wide message and a code
// (5: an HTTP request failed; 6: the version reply was empty).
#include <cstdint>
#include <string>
#include <utility>

class Exception {
 public:
  static constexpr int32_t kHttpRequestFailed = 5;
  static constexpr int32_t kEmptyVersionReply = 6;

  Exception(std::u16string message, int32_t code) : message(std::move(message)), code(code) {}

  std::u16string message;
  int32_t code;
};
