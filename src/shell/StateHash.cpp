#include "shell/StateHash.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "engine/core/VeskRunStatus.h"
#include "engine/math/VeskMath.h"

void CStateHash::Add(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    value_ ^= p[i];
    value_ *= 1099511628211ull;
  }
}

void CStateHash::AddRandomSource() { AddValue(VeskMath::GetRandStateDigest()); }

CStateHashWriter::~CStateHashWriter() { Close(); }

bool CStateHashWriter::Fail(const char* what, int err, std::string* error) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  failed_ = true;
  const std::string message =
      std::string("cannot ") + what + " the state hash " + path_ + ": " + std::strerror(err != 0 ? err : EIO);
  if (error != nullptr) *error = message;
  Vesk::ReportOutputFailure(message);
  return false;
}

bool CStateHashWriter::Open(const std::string& path, std::string* error) {
  Close();
  failed_ = false;
  path_ = path;
  if (path.empty()) return true;
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) return Fail("create", errno, error);
  return true;
}

bool CStateHashWriter::Write(uint64_t frame, uint64_t hash) {
  if (failed_) return false;
  if (file_ == nullptr) return true;
  errno = 0;
  if (std::fprintf(file_, "%" PRIu64 " %016" PRIx64 "\n", frame, hash) < 0 || std::fflush(file_) != 0) {
    return Fail("write", errno);
  }
  return true;
}

bool CStateHashWriter::Close() {
  if (file_ == nullptr) return !failed_;
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
  const int flushErr = errno;
  errno = 0;
  const bool closed = std::fclose(file) == 0;
  if (!flushed) return Fail("write", flushErr);
  if (!closed) return Fail("close", errno);
  return true;
}
