#include "tools/netimpair/CNetImpairer.h"

#include <algorithm>

namespace NetImpair {

CNetImpairer::CNetImpairer(const stImpairConfig& config, size_t slotCount) : config_(config), random_(config.seed) {
  slotCount = std::max<size_t>(slotCount, 1);
  slots_.resize((slotCount + 1) * kSlotBytes);
  queue_.resize(slotCount);
  free_.resize(slotCount);
  freeCount_ = slotCount;
  for (size_t i = 0; i < slotCount; ++i) free_[i] = static_cast<uint32_t>(slotCount - 1 - i);
}

size_t CNetImpairer::AddDevice(uint32_t address, int prefixLength) {
  stRoute route;
  route.prefixLength = std::clamp(prefixLength, 0, 32);
  route.mask = route.prefixLength == 0 ? 0 : ~uint32_t{0} << (32 - route.prefixLength);
  route.network = address & route.mask;
  routes_.push_back(route);
  held_.emplace_back();
  return routes_.size() - 1;
}

uint8_t* CNetImpairer::ReadBuffer() {
  const size_t slot = freeCount_ > 0 ? free_[freeCount_ - 1] : queue_.size();
  return &slots_[slot * kSlotBytes];
}

bool CNetImpairer::Route(const uint8_t* packet, size_t length, uint32_t* device) const {
  if (length < 20 || length > kSlotBytes || (packet[0] >> 4) != 4) return false;
  const size_t headerLength = (packet[0] & 0x0F) * 4u;
  const size_t totalLength = (size_t{packet[2]} << 8) | packet[3];
  // A length that disagrees with what was read is a cut or padded packet: passing it on would hand the
  // receiver bytes that are not the sender's.
  if (headerLength < 20 || headerLength > length || totalLength != length) return false;
  const uint32_t destination =
      (uint32_t{packet[16]} << 24) | (uint32_t{packet[17]} << 16) | (uint32_t{packet[18]} << 8) | uint32_t{packet[19]};
  int best = -1;
  for (size_t i = 0; i < routes_.size(); ++i) {
    const stRoute& r = routes_[i];
    if ((destination & r.mask) == r.network && r.prefixLength > best) {
      best = r.prefixLength;
      *device = static_cast<uint32_t>(i);
    }
  }
  return best >= 0;
}

bool CNetImpairer::Roll(double percent) {
  // splitmix64: small, and the same sequence on every machine for a seed.
  uint64_t z = (random_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * (100.0 / 9007199254740992.0) < percent;
}

void CNetImpairer::Enqueue(uint32_t slot, uint32_t device, uint8_t copies, bool reordered, uint64_t dueMs) {
  // Every slot is in the ring at most once, so the ring, as long as the slots, never fills.
  if (queueSize_ > 0) {
    dueMs = std::max(dueMs, queue_[(queueHead_ + queueSize_ - 1) % queue_.size()].dueMs);
  }
  queue_[(queueHead_ + queueSize_) % queue_.size()] = stQueued{slot, device, copies, reordered, dueMs};
  ++queueSize_;
}

void CNetImpairer::Receive(size_t length, uint64_t nowMs) {
  ++counts_.received;
  if (freeCount_ == 0) {
    ++counts_.overflowed;
    return;
  }
  const uint32_t slot = free_[freeCount_ - 1];
  uint32_t device = 0;
  if (!Route(&slots_[slot * kSlotBytes], length, &device)) {
    ++counts_.unroutable;
    return;
  }
  // All three are drawn for every packet, so each decision depends only on the packet's place in the stream.
  const bool lose = Roll(config_.lossPercent);
  const bool duplicate = Roll(config_.duplicatePercent);
  const bool reorder = Roll(config_.reorderPercent);
  if (lose) {
    ++counts_.dropped;
    return;
  }
  --freeCount_;
  const uint8_t copies = duplicate ? 2 : 1;
  if (duplicate) ++counts_.duplicated;
  stHeld& held = held_[device];
  if (reorder && held.slot < 0) {
    held = stHeld{slot, copies, nowMs + config_.reorderHoldMs};
    return;
  }
  Enqueue(slot, device, copies, false, nowMs + config_.delayMs);
  if (held.slot >= 0) {
    Enqueue(static_cast<uint32_t>(held.slot), device, held.copies, true, nowMs + config_.delayMs);
    held.slot = -1;
  }
}

void CNetImpairer::Flush(uint64_t nowMs, IPacketSink& sink) {
  for (size_t device = 0; device < held_.size(); ++device) {
    stHeld& held = held_[device];
    if (held.slot >= 0 && held.releaseMs <= nowMs) {
      Enqueue(static_cast<uint32_t>(held.slot), static_cast<uint32_t>(device), held.copies, false,
              held.releaseMs + config_.delayMs);
      held.slot = -1;
    }
  }
  while (queueSize_ > 0 && queue_[queueHead_].dueMs <= nowMs) {
    const stQueued& q = queue_[queueHead_];
    const uint8_t* data = &slots_[q.slot * kSlotBytes];
    const size_t length = (size_t{data[2]} << 8) | data[3];
    for (uint8_t copy = 0; copy < q.copies; ++copy) {
      if (sink.Send(q.device, data, length)) {
        ++counts_.forwarded;
      } else {
        ++counts_.overflowed;
      }
    }
    if (q.reordered) ++counts_.reordered;
    free_[freeCount_++] = q.slot;
    queueHead_ = (queueHead_ + 1) % queue_.size();
    --queueSize_;
  }
}

int64_t CNetImpairer::WaitMs(uint64_t nowMs) const {
  int64_t wait = -1;
  const auto consider = [&](uint64_t dueMs) {
    const int64_t w = dueMs > nowMs ? static_cast<int64_t>(dueMs - nowMs) : 0;
    if (wait < 0 || w < wait) wait = w;
  };
  if (queueSize_ > 0) consider(queue_[queueHead_].dueMs);
  for (const stHeld& held : held_) {
    if (held.slot >= 0) consider(held.releaseMs);
  }
  return wait;
}

}  // namespace NetImpair
