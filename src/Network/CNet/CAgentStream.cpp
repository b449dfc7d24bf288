// Streams of one agent: a block cut into chunk packets outside the message layer, announced, reported and
// confirmed by system messages 12 to 14.
#include <algorithm>
#include <cstring>

#include "src/Network/CNet/CAgent.h"
#include "src/Network/CNet/CNet.h"

namespace Network {
namespace {

// Carries fixed-size blocks between two nodes in chunks, with the receiver asking again for what
// it lacks. QueueStream parks a block, AnnounceStream sends its start message, and that message's
// callback moves the stream to sending_, where SendStreamChunk finds it. On the other side
// OnStreamMessage opens a buffer, OnStreamChunk fills it and confirms the last gap, and
// TakeCompletedStream hands it over. Pending and missing flags, one per chunk, drive both ends,
// under separate locks for the waiting, sending and receiving lists.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Byte 0 holds the packet type, 3 the stream id, 5 and 6 the two node ids, 21 the chunk index, 23
// the chunk length; two-byte values are low byte first.
constexpr size_t kChunkHeader = 25;

}  // namespace

uint16_t CAgent::QueueStream(std::shared_ptr<const std::vector<uint8_t>> data) {
  if (!data || data->size() != kStreamSize) return 0;
  stSendStream s;
  s.data = std::move(data);
  // From the link's limit as it is now: a link that never probed (a relayed one) still has its 512 bytes.
  s.chunkSize = static_cast<uint32_t>(packetSizeLimit.load()) - kChunkHeader;
  // A block of 1000 bytes in chunks of 487 gives 1000 / 487 + 1 = 3 flags.
  s.pending.assign(kStreamSize / s.chunkSize + 1, true);
  NET_LOCK(lock, mBeforeSendStreamListCS);
  s.id = nextStreamId_;
  // Runs 1 to 65535 and back to 1, leaving 0 free to mean failure.
  nextStreamId_ = static_cast<uint16_t>(nextStreamId_ % 65535 + 1);
  const uint16_t id = s.id;
  beforeSend_[id] = std::move(s);
  return id;
}

bool CAgent::AnnounceStream(uint16_t id) {
  stStreamStart start;
  {
    NET_LOCK(lock, mBeforeSendStreamListCS);
    auto it = beforeSend_.find(id);
    if (it == beforeSend_.end()) return false;
    // The last field is the index of the last chunk, not the number of chunks.
    start = {id, kStreamSize, static_cast<uint16_t>(kStreamSize / it->second.chunkSize)};
  }
  return SendSystem(MakeCompressedMessage(kSysStreamStart, start), [id](CAgent& a, uint16_t) {
    NET_LOCK(before, a.mBeforeSendStreamListCS);
    auto it = a.beforeSend_.find(id);
    if (it == a.beforeSend_.end()) return;
    NET_LOCK(sending, a.mSendStreamListCS);
    a.sending_.push_back(std::move(it->second));
    a.beforeSend_.erase(it);
  });
}

// Sends due reports, then at most one chunk; the result is true only for a chunk.
bool CAgent::SendStreamChunk() {
  const uint32_t now = owner->NowMs();
  {
    NET_LOCK(lock, mRecvStreamListCS);
    for (auto& kv : receiving_) {
      stRecvStream& r = kv.second;
      stStreamMissing report{kv.first, {}};
      for (size_t i = 0; i < r.missing.size(); ++i) {
        if (r.missing[i]) report.chunks.push_back(static_cast<uint16_t>(i));
      }
      if (report.chunks.empty()) continue;
      // Signed, because a chunk may be stamped later than now: 1000 - 1005 must count as -5, not
      // as a huge wait.
      if (static_cast<int32_t>(now - r.lastChunkMs) < static_cast<int32_t>(referenceRoundTrip + 80)) continue;
      // One report is under way at a time. If it was delivered and no chunk followed, the next
      // call reports again.
      if (r.reportId != 0 && !IsMessageDelivered(r.reportId)) continue;
      const std::string body = MakeCompressedMessage(kSysStreamMissing, report);
      try {
        r.reportId = SendReliableMessage(body.data(), static_cast<uint16_t>(body.size()), 0, nullptr);
      } catch (const CMessageNotSent&) {
      }
    }
  }
  // The chunk is copied out under the lock and sent after it: a relayed send looks the relay up in the agent
  // map, whose lock ranks first.
  std::vector<uint8_t> packet;
  {
    NET_LOCK(lock, mSendStreamListCS);
    if (sending_.empty()) return false;
    stSendStream& s = sending_.front();
    size_t d = 0;
    while (d < s.pending.size() && !s.pending[d]) ++d;
    // A fully sent stream stays in front until its complete message, since a report can set its
    // flags again. Streams behind it wait.
    if (d == s.pending.size()) return false;
    const size_t from = d * s.chunkSize;
    const size_t size = s.data->size();
    // With 1000 bytes and chunks of 487, chunk 2 starts at 974 and carries 26.
    const size_t length = from >= size ? 0 : std::min<size_t>(size - from, s.chunkSize);
    packet.assign(kChunkHeader + length, 0);
    uint8_t* p = packet.data();
    p[0] = kPacketStream;
    Put16(p + 3, s.id);
    p[5] = nodeId;
    p[6] = owner->ownNodeId.load();
    Put16(p + 21, static_cast<uint16_t>(d));
    Put16(p + 23, static_cast<uint16_t>(length));
    if (length > 0) std::memcpy(p + kChunkHeader, s.data->data() + from, length);
    s.pending[d] = false;
  }
  SendPacket(packet.data(), packet.size());
  return true;
}

bool CAgent::HasStreamWork() {
  {
    NET_LOCK(lock, mSendStreamListCS);
    if (!sending_.empty()) return true;
  }
  NET_LOCK(lock, mRecvStreamListCS);
  return !receiving_.empty();
}

void CAgent::OnStreamChunk(const uint8_t* packet, size_t length, uint32_t receiveMs) {
  if (length <= 24) return;
  const uint16_t id = Get16(packet + 3);
  const uint16_t index = Get16(packet + 21);
  const uint16_t chunkLength = Get16(packet + 23);
  if (length < kChunkHeader + chunkLength) return;
  bool complete = false;
  {
    NET_LOCK(lock, mRecvStreamListCS);
    auto it = receiving_.find(id);
    // A chunk that overtakes its start message is dropped here and asked for later, as every flag
    // starts out missing.
    if (it == receiving_.end()) return;
    stRecvStream& r = it->second;
    const size_t from = static_cast<size_t>(index) * r.chunkSize;
    // Both checks come before the flag is read and the subtraction below, which would otherwise
    // wrap.
    if (index > r.lastChunk || r.buffer->size() <= from) return;
    const size_t expected = std::min<size_t>(r.buffer->size() - from, r.chunkSize);
    // A duplicate stops here, so it neither renews the quiet time nor confirms the stream twice.
    if (expected != chunkLength || !r.missing[index]) return;
    r.lastChunkMs = receiveMs;
    r.missing[index] = false;
    std::memcpy(r.buffer->data() + from, packet + kChunkHeader, chunkLength);
    complete = true;
    for (bool m : r.missing) complete = complete && !m;
  }
  if (complete) SendSystem(MakeCompressedMessage(kSysStreamComplete, stStreamComplete{id}));
}

void CAgent::OnStreamMessage(uint8_t code, const uint8_t* body, size_t length) {
  try {
    if (code == kSysStreamStart) {
      const stStreamStart start = DecodeCompressed<stStreamStart>(body, length);
      // Every stream is one block of the same size, cut at this link's chunk size: anything else from a peer
      // would size a buffer or a chunk table by its word.
      const uint32_t chunkSize = static_cast<uint32_t>(packetSizeLimit.load()) - kChunkHeader;
      if (start.size != kStreamSize || start.lastChunk != kStreamSize / chunkSize) return;
      NET_LOCK(lock, mRecvStreamListCS);
      // A repeated start must not wipe chunks already held. Finished streams count towards the
      // limit until they are taken.
      if (receiving_.count(start.streamId) != 0 || receiving_.size() >= kMaxReceiveStreams) return;
      stRecvStream r;
      r.lastChunk = start.lastChunk;
      r.chunkSize = chunkSize;
      r.buffer = std::make_shared<std::vector<uint8_t>>(start.size);
      r.missing.assign(start.lastChunk + 1u, true);
      // No chunk has come yet, so the first report waits its full time from the start message.
      r.lastChunkMs = owner->NowMs();
      receiving_[start.streamId] = std::move(r);
    } else if (code == kSysStreamMissing) {
      const stStreamMissing missing = DecodeCompressed<stStreamMissing>(body, length);
      NET_LOCK(lock, mSendStreamListCS);
      for (stSendStream& s : sending_) {
        if (s.id != missing.streamId) continue;
        for (uint16_t i : missing.chunks) {
          // Sending resumes from the lowest flag set, so a reported chunk goes before later ones
          // still unsent.
          if (i < s.pending.size()) s.pending[i] = true;
        }
        break;
      }
    } else if (code == kSysStreamComplete) {
      const stStreamComplete done = DecodeCompressed<stStreamComplete>(body, length);
      NET_LOCK(lock, mSendStreamListCS);
      for (auto it = sending_.begin(); it != sending_.end(); ++it) {
        if (it->id == done.streamId) {
          sending_.erase(it);
          break;
        }
      }
    }
  } catch (...) {
    // A body that does not decode is ignored.
  }
}

// Succeeds once per stream; until all chunks are in, the outputs stay untouched.
bool CAgent::TakeCompletedStream(uint16_t id, std::shared_ptr<std::vector<uint8_t>>* data, uint32_t* size) {
  NET_LOCK(lock, mRecvStreamListCS);
  auto it = receiving_.find(id);
  if (it == receiving_.end()) return false;
  for (bool m : it->second.missing) {
    if (m) return false;
  }
  *data = it->second.buffer;
  *size = static_cast<uint32_t>(it->second.buffer->size());
  // Ends the reports' scan of this stream and frees its place for another.
  receiving_.erase(it);
  return true;
}

}  // namespace Network
