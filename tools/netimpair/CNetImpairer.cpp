#include "tools/netimpair/CNetImpairer.h"

#include <algorithm>

namespace NetImpair {

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// The ones' complement sum of big-endian 16-bit words (an odd last byte padded with zero).
uint32_t AddWords(uint32_t sum, const uint8_t* p, size_t length) {
  for (size_t i = 0; i + 1 < length; i += 2) sum += Get16(p + i);
  if (length % 2 != 0) sum += static_cast<uint32_t>(p[length - 1]) << 8;
  return sum;
}

uint16_t Fold(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// The UDP payload of an IPv4 packet that Route accepted: its offset, false when the packet is no whole,
// unfragmented UDP datagram.
bool UdpPayload(const uint8_t* packet, size_t length, size_t* payload) {
  const size_t ip = (packet[0] & 0x0F) * 4u;
  if (packet[9] != 17 || (packet[6] & 0x3F) != 0 || packet[7] != 0 || length < ip + 8) return false;
  if (Get16(packet + ip + 4) != length - ip) return false;
  *payload = ip + 8;
  return true;
}

// The bits of the frame number of the first frame-data message in a UDP payload, counted from the payload's
// first byte, most significant bit of each byte first: false when there is none. The game's message packet:
// kind 1, a 21-byte header, a message count, then messages of a 6-byte header (id, reply id, length with the
// reliable flag; little-endian) and their payload; a frame-data message is code 9 and a msgpack array of three
// (two before the packet's tag) whose first element is the frame number, an unsigned integer.
bool FrameNumberBits(const uint8_t* p, size_t n, size_t* first, size_t* count) {
  if (n < 22 || p[0] != 1) return false;
  size_t at = 22;
  for (unsigned i = 0; i < p[21]; ++i) {
    if (n - at < 6) return false;
    const size_t size = (p[at + 4] | p[at + 5] << 8) & 0x7FFF;
    const size_t body = at + 6;
    if (n - body < size) return false;
    at = body + size;
    if (size < 3 || p[body] != 9 || (p[body + 1] != 0x93 && p[body + 1] != 0x92)) continue;
    const uint8_t tag = p[body + 2];
    const size_t value = body + 3;
    if (tag <= 0x7F) {  // a positive fixint: its low seven bits
      *first = (body + 2) * 8 + 1;
      *count = 7;
    } else if (tag >= 0xCC && tag <= 0xCE) {
      *count = 8u << (tag - 0xCC);
      if (n - value < *count / 8) return false;
      *first = value * 8;
    } else {
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace

CNetImpairer::CNetImpairer(const stImpairConfig& config, size_t slotCount)
    : config_(config), random_(config.seed), damageRandom_(config.seed ^ 0xD1B54A32D192ED03ull) {
  slotCount = std::max<size_t>(slotCount, 1);
  slots_.resize((slotCount + 1) * kSlotBytes);
  damaged_.resize(kSlotBytes);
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

uint64_t CNetImpairer::Next(uint64_t* state) {
  // splitmix64: small, and the same sequence on every machine for a seed.
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

bool CNetImpairer::Roll(double percent) {
  return static_cast<double>(Next(&random_) >> 11) * (100.0 / 9007199254740992.0) < percent;
}

bool CNetImpairer::FromCorruptSource(const uint8_t* packet, size_t length) const {
  if (length < 20) return false;
  const int bits = std::clamp(config_.corruptSourcePrefix, 0, 32);
  const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
  const uint32_t source =
      (uint32_t{packet[12]} << 24) | (uint32_t{packet[13]} << 16) | (uint32_t{packet[14]} << 8) | uint32_t{packet[15]};
  return (source & mask) == (config_.corruptSource & mask);
}

CNetImpairer::stDamage CNetImpairer::DrawDamage(const uint8_t* packet, size_t length) {
  stDamage d;
  size_t at = 0;
  if (!UdpPayload(packet, length, &at) || length == at) return d;
  size_t bytes = length - at;
  const size_t offset = config_.corruptOffset;
  const auto chance = [this](double percent) {
    return static_cast<double>(Next(&damageRandom_) >> 11) * (100.0 / 9007199254740992.0) < percent;
  };
  if (offset > 0 && bytes > offset && chance(config_.corruptCutPercent)) {
    d.cut = true;
    bytes = offset;
  }
  // Past the offset when the payload reaches beyond it, else in the first byte (a header's kind).
  const size_t first = bytes > offset ? offset * 8 : 0;
  const size_t range = bytes > offset ? (bytes - offset) * 8 : 8;
  d.flips = static_cast<uint8_t>(1 + Next(&damageRandom_) % 3);
  for (uint8_t i = 0; i < d.flips; ++i) {
    // Distinct bits: a bit flipped twice would undo itself.
    for (;;) {
      const auto bit = static_cast<uint16_t>(first + Next(&damageRandom_) % range);
      if (std::find(d.bits, d.bits + i, bit) == d.bits + i) {
        d.bits[i] = bit;
        break;
      }
    }
  }
  return d;
}

CNetImpairer::stDamage CNetImpairer::DrawFrameDamage(const uint8_t* packet, size_t length) {
  stDamage d;
  size_t at = 0, first = 0, count = 0;
  if (!UdpPayload(packet, length, &at) || !FrameNumberBits(packet + at, length - at, &first, &count)) return d;
  if (config_.corruptFrameLimit != 0 && frameDamagesDrawn_ >= config_.corruptFrameLimit) return d;
  ++frameDamagesDrawn_;
  d.flips = 1;
  d.before = true;
  d.bits[0] = static_cast<uint16_t>(first + Next(&damageRandom_) % count);
  return d;
}

size_t CNetImpairer::MakeDamagedCopy(const uint8_t* packet, size_t length, const stDamage& damage) {
  size_t at = 0;
  if (damage.flips == 0 || !UdpPayload(packet, length, &at)) return 0;
  uint8_t* p = damaged_.data();
  std::copy(packet, packet + length, p);
  const size_t ip = at - 8;
  if (damage.cut) {
    length = at + config_.corruptOffset;
    Put16(p + 2, static_cast<uint16_t>(length));
    Put16(p + ip + 4, static_cast<uint16_t>(length - ip));
    Put16(p + 10, 0);
    Put16(p + 10, Fold(AddWords(0, p, ip)));
  }
  for (uint8_t i = 0; i < damage.flips; ++i)
    p[at + damage.bits[i] / 8] ^= static_cast<uint8_t>(0x80 >> (damage.bits[i] % 8));
  // A datagram sent without a checksum (0) keeps none; any other gets the one of its new bytes.
  if (Get16(p + ip + 6) != 0) {
    Put16(p + ip + 6, 0);
    uint32_t sum = AddWords(0, p + 12, 8);  // the pseudo-header: both addresses, the protocol, the UDP length
    sum += 17 + static_cast<uint32_t>(length - ip);
    const uint16_t check = Fold(AddWords(sum, p + ip, length - ip));
    Put16(p + ip + 6, check == 0 ? 0xFFFF : check);
  }
  return length;
}

void CNetImpairer::Enqueue(uint32_t slot, uint32_t device, uint8_t copies, bool reordered, uint64_t dueMs,
                           const stDamage& damage) {
  // Every slot is in the ring at most once, so the ring, as long as the slots, never fills.
  if (queueSize_ > 0) {
    dueMs = std::max(dueMs, queue_[(queueHead_ + queueSize_ - 1) % queue_.size()].dueMs);
  }
  queue_[(queueHead_ + queueSize_) % queue_.size()] = stQueued{slot, device, copies, reordered, dueMs, damage};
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
  // All are drawn for every packet, so each decision depends only on the packet's place in the stream (the
  // damage's only while damage is asked for: without it a seed makes the decisions it always made).
  const bool lose = Roll(config_.lossPercent);
  const bool duplicate = Roll(config_.duplicatePercent);
  const bool reorder = Roll(config_.reorderPercent);
  const bool corrupt = config_.corruptPercent > 0 && Roll(config_.corruptPercent);
  const bool corruptFrame = config_.corruptFramePercent > 0 && Roll(config_.corruptFramePercent);
  if (lose) {
    ++counts_.dropped;
    return;
  }
  const uint8_t* packet = &slots_[slot * kSlotBytes];
  stDamage damage;
  if ((corrupt || corruptFrame) && FromCorruptSource(packet, length)) {
    if (corruptFrame) damage = DrawFrameDamage(packet, length);
    if (damage.flips == 0 && corrupt) damage = DrawDamage(packet, length);
  }
  --freeCount_;
  const uint8_t copies = duplicate ? 2 : 1;
  if (duplicate) ++counts_.duplicated;
  stHeld& held = held_[device];
  if (reorder && held.slot < 0) {
    held = stHeld{slot, copies, nowMs + config_.reorderHoldMs, damage};
    return;
  }
  Enqueue(slot, device, copies, false, nowMs + config_.delayMs, damage);
  if (held.slot >= 0) {
    Enqueue(static_cast<uint32_t>(held.slot), device, held.copies, true, nowMs + config_.delayMs, held.damage);
    held.slot = -1;
  }
}

void CNetImpairer::Flush(uint64_t nowMs, IPacketSink& sink) {
  for (size_t device = 0; device < held_.size(); ++device) {
    stHeld& held = held_[device];
    if (held.slot >= 0 && held.releaseMs <= nowMs) {
      Enqueue(static_cast<uint32_t>(held.slot), static_cast<uint32_t>(device), held.copies, false,
              held.releaseMs + config_.delayMs, held.damage);
      held.slot = -1;
    }
  }
  while (queueSize_ > 0 && queue_[queueHead_].dueMs <= nowMs) {
    const stQueued& q = queue_[queueHead_];
    const uint8_t* data = &slots_[q.slot * kSlotBytes];
    const size_t length = (size_t{data[2]} << 8) | data[3];
    const auto sendDamaged = [&] {
      const size_t damagedLength = MakeDamagedCopy(data, length, q.damage);
      if (damagedLength == 0) return;
      if (sink.Send(q.device, damaged_.data(), damagedLength)) {
        ++counts_.forwarded;
        ++counts_.damaged;
        if (q.damage.cut) ++counts_.cut;
        if (q.damage.before) ++counts_.frameDamaged;
      } else {
        ++counts_.overflowed;
      }
    };
    // A damaged frame number comes first, as a copy that overtook the real one; other damage after the
    // sender's own, so the receiver has the real one first.
    if (q.damage.before) sendDamaged();
    for (uint8_t copy = 0; copy < q.copies; ++copy) {
      if (sink.Send(q.device, data, length)) {
        ++counts_.forwarded;
      } else {
        ++counts_.overflowed;
      }
    }
    if (!q.damage.before) sendDamaged();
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
