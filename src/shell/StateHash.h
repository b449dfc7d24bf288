#pragma once
// The per-frame state hash written by --state-hash: one line a frame, "<frame> <hash>", frames counted
// from 0, for replay tests and desync hunting. The simulation feeds what it holds (actors in list order,
// camera, the random source's whole state) into a CStateHash each frame; runs that hash the same lines
// played the same game.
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
  // The engine random source's state (its words, index and draw count), through its digest: two runs
  // that drew differently, or were seeded differently, hash differently from then on.
  void AddRandomSource();
  uint64_t Value() const { return value_; }

 private:
  uint64_t value_ = 14695981039346656037ull;
};

// Writes the lines to a file, each line with one write as it is made, so a failure (a full disk, a folder
// that cannot be written) is seen at the frame it happens, and the file keeps whole lines only: a line
// written in part is cut off again. Every failure is reported through Vesk::ReportOutputFailure, which ends
// the run with a message and a non-zero exit; the writer then writes nothing more. The game's loop needs
// only Open, Write each frame, and Close.
class CStateHashWriter {
 public:
  CStateHashWriter() = default;
  ~CStateHashWriter();
  CStateHashWriter(const CStateHashWriter&) = delete;
  CStateHashWriter& operator=(const CStateHashWriter&) = delete;

  // An empty path turns the writer off (true). False (reported; the reason also in `error` when given)
  // when the file cannot be created. The caller need not print anything.
  bool Open(const std::string& path, std::string* error = nullptr);
  // False (reported) when the line could not be written whole, and after any earlier failure.
  bool Write(uint64_t frame, uint64_t hash);
  // False (reported) when the file could not be closed whole.
  bool Close();
  bool Failed() const { return failed_; }

 private:
  bool Fail(const char* what, int err, std::string* error = nullptr);

  int fd_ = -1;
  uint64_t whole_ = 0;  // bytes of whole lines in the file
  std::string path_;
  bool failed_ = false;
};
