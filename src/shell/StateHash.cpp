#include "shell/StateHash.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

void CStateHash::Add(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    value_ ^= p[i];
    value_ *= 1099511628211ull;
  }
}

CStateHashWriter::~CStateHashWriter() { Close(); }

bool CStateHashWriter::Open(const std::string& path, std::string* error) {
  Close();
  if (path.empty()) return true;
  file_ = std::fopen(path.c_str(), "w");
  if (!file_ && error) *error = path + ": " + std::strerror(errno);
  return file_ != nullptr;
}

void CStateHashWriter::Write(uint64_t frame, uint64_t hash) {
  if (file_) std::fprintf(file_, "%" PRIu64 " %016" PRIx64 "\n", frame, hash);
}

void CStateHashWriter::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}
