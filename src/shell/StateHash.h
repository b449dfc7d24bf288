#pragma once
// The per-frame state hash written by --state-hash: one line a frame, "<frame> <hash>", for replay tests
// and desync hunting. The simulation feeds what it holds (actors in list order, camera, the random
// source's draw count) into a CStateHash each frame; runs that hash the same lines played the same game.
#include <cstdint>
#include <cstdio>
#include <string>

// FNV-1a over the bytes fed in, 64-bit.
class CStateHash {
 public:
  void Add(const void* data, size_t size);
  template <class T>
  void AddValue(const T& value) {
    Add(&value, sizeof value);
  }
  uint64_t Value() const { return value_; }

 private:
  uint64_t value_ = 14695981039346656037ull;
};

// Writes the lines to the file named by the launch options; does nothing without one.
class CStateHashWriter {
 public:
  CStateHashWriter() = default;
  ~CStateHashWriter();
  CStateHashWriter(const CStateHashWriter&) = delete;
  CStateHashWriter& operator=(const CStateHashWriter&) = delete;

  // False (with the reason) when the file cannot be created; an empty path turns the writer off.
  bool Open(const std::string& path, std::string* error);
  void Write(uint64_t frame, uint64_t hash);
  void Close();

 private:
  std::FILE* file_ = nullptr;
};
