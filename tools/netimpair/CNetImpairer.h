#pragma once
// The forwarder's core: routes IPv4 packets between a fixed set of devices by their destination address, and
// loses, duplicates, reorders, delays and damages them on the way, decided by a seeded generator so that a run
// can be replayed. No system calls and no allocation after construction: the caller reads each packet into
// ReadBuffer(), hands it to Receive, and writes out what Flush emits.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace NetImpair {

struct stImpairConfig {
  double lossPercent = 0;       // 0..100
  double duplicatePercent = 0;  // a duplicated packet leaves twice in a row
  double reorderPercent = 0;    // held back until the next packet to its device has left
  uint32_t reorderHoldMs = 50;  // a held packet leaves after this long when no next packet comes
  uint32_t delayMs = 0;         // every packet waits this long
  // Damage: this share of the UDP datagrams from the source network leaves followed by a damaged copy, 1 to 3
  // of its payload's bits flipped from byte corruptOffset on; a payload no longer than that has its first byte
  // damaged instead. The checksums are mended, so the copy reaches the receiving program. A copy, not the
  // datagram itself: the sender's data still arrives, as on a path where someone adds forged datagrams.
  double corruptPercent = 0;
  uint32_t corruptOffset = 0;
  // Of the damaged copies of longer payloads, this share is first cut to corruptOffset bytes.
  double corruptCutPercent = 0;
  // Damage to the frame number of the game's frame-data messages: this share of the UDP datagrams that carry
  // one (a message packet with system message 9) leaves preceded by a copy with one bit of the first such
  // message's frame number flipped, as a damaged copy that overtook the real one. At most corruptFrameLimit
  // such copies (0: no limit). Takes the place of the damage above for the datagrams it chooses.
  double corruptFramePercent = 0;
  uint64_t corruptFrameLimit = 0;
  uint32_t corruptSource = 0;  // host byte order; prefix length 0: datagrams from anywhere
  int corruptSourcePrefix = 0;
  uint64_t seed = 1;
};

struct stImpairCounts {
  uint64_t received = 0;    // packets read
  uint64_t forwarded = 0;   // copies written (duplicates and damaged copies included)
  uint64_t dropped = 0;     // lost on purpose
  uint64_t duplicated = 0;  // packets sent twice
  uint64_t reordered = 0;   // packets that left after a later one
  uint64_t unroutable = 0;  // not IPv4, malformed, or for no known address
  uint64_t overflowed = 0;  // lost for want of a free buffer, or refused by the device
  uint64_t damaged = 0;     // damaged copies sent
  uint64_t cut = 0;         // of those, cut to the offset first
  uint64_t frameDamaged = 0;  // of those, with a frame number damaged (sent before the real datagram)
};

class IPacketSink {
 public:
  virtual ~IPacketSink() = default;
  // Called for every copy that leaves, in the order they leave. Returns false when the device refused it.
  virtual bool Send(size_t device, const uint8_t* data, size_t length) = 0;
};

class CNetImpairer {
 public:
  // Above the 1500-byte MTU the lab gives its devices; a longer packet arrives cut and is dropped.
  static constexpr size_t kSlotBytes = 2048;

  // slotCount (at least 1) bounds the packets in flight: delayed, held, or waiting to be written.
  CNetImpairer(const stImpairConfig& config, size_t slotCount);

  // Adds a device that receives the packets for address/prefixLength (host byte order); devices are numbered
  // from 0 in the order added. The longest matching prefix wins, then the first added.
  size_t AddDevice(uint32_t address, int prefixLength);
  size_t DeviceCount() const { return routes_.size(); }

  // A buffer of kSlotBytes to read the next packet into. When every slot is in flight it is a scratch buffer
  // whose packet Receive counts as overflowed, so the caller still drains its devices.
  uint8_t* ReadBuffer();
  // Takes the `length` bytes just read into ReadBuffer() at time nowMs (monotonic).
  void Receive(size_t length, uint64_t nowMs);
  // Sends every packet due at nowMs.
  void Flush(uint64_t nowMs, IPacketSink& sink);
  // Milliseconds until Flush has something to send, 0 when it has now, -1 when nothing waits.
  int64_t WaitMs(uint64_t nowMs) const;

  const stImpairCounts& Counts() const { return counts_; }

 private:
  struct stRoute {
    uint32_t network = 0;
    uint32_t mask = 0;
    int prefixLength = 0;
  };
  // The damaged copy that follows a packet: bits counted from the first byte of the UDP payload.
  struct stDamage {
    uint8_t flips = 0;  // 0: no damaged copy
    bool cut = false;
    bool before = false;  // leaves before the sender's own (a damaged frame number)
    uint16_t bits[3] = {};
  };
  struct stQueued {
    uint32_t slot = 0;
    uint32_t device = 0;
    uint8_t copies = 1;
    bool reordered = false;
    uint64_t dueMs = 0;
    stDamage damage;
  };
  struct stHeld {
    int64_t slot = -1;  // -1: nothing held
    uint8_t copies = 1;
    uint64_t releaseMs = 0;
    stDamage damage;
  };

  bool Route(const uint8_t* packet, size_t length, uint32_t* device) const;
  bool Roll(double percent);
  static uint64_t Next(uint64_t* state);
  // The damage of a packet that was chosen for it: none when it carries no UDP payload.
  stDamage DrawDamage(const uint8_t* packet, size_t length);
  // One bit of the frame number of the first frame-data message the datagram carries: none when it has none.
  stDamage DrawFrameDamage(const uint8_t* packet, size_t length);
  bool FromCorruptSource(const uint8_t* packet, size_t length) const;
  // Builds the damaged copy of `packet` in damaged_; its length, 0 when there is none.
  size_t MakeDamagedCopy(const uint8_t* packet, size_t length, const stDamage& damage);
  void Enqueue(uint32_t slot, uint32_t device, uint8_t copies, bool reordered, uint64_t dueMs, const stDamage& damage);

  stImpairConfig config_;
  std::vector<uint8_t> slots_;  // slotCount buffers of kSlotBytes, then the scratch buffer
  std::vector<uint32_t> free_;  // a stack of free slots
  size_t freeCount_ = 0;
  std::vector<stQueued> queue_;  // a ring, in the order of leaving (due times never fall)
  size_t queueHead_ = 0;
  size_t queueSize_ = 0;
  std::vector<stRoute> routes_;
  std::vector<stHeld> held_;      // one per device
  std::vector<uint8_t> damaged_;  // where a damaged copy is built
  uint64_t random_;
  uint64_t damageRandom_;  // the damage's details: the decisions above keep their own sequence
  uint64_t frameDamagesDrawn_ = 0;
  stImpairCounts counts_;
};

}  // namespace NetImpair
