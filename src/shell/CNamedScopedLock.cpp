#include "src/shell/CNamedScopedLock.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Network {
namespace {

// The order of network play: earlier entries are taken first. Names that share a line have the same rank
// (two of them are never held together). The socket lock is innermost: nothing is taken under it.
const char* const kOrder[][3] = {
    {"mAgentMapCS"},
    {"mNewNodeListCS"},
    {"mInvalidIDListCS"},
    {"mMulticastListCS"},
    {"AgentListCS"},
    {"mSendListCS"},
    {"mBeforeSendStreamListCS"},
    {"mSendStreamListCS"},
    {"mRecvStreamListCS"},
    {"mSendMessageListCS"},
    {"mPacketNoAckListCS"},
    {"mMessgeRecvMapCS"},
    {"mSendUnreliableMessageListCS"},
    {"mReplyMessageRecvMapCS"},
    // The lock-step's: the force close's records before the receiving store before the node list; the
    // counter, its lag queue, the local store and the queues are taken alone (or in this order).
    {"mForceCloseSyncMapCS"},
    {"mRecvFrameDataCS"},
    {"mFrameSyncNodeListCS"},
    {"mFrameCountCS"},
    {"mClientLagFrameListCS"},
    {"mFrameDataCS"},
    {"mSyncQueueCS"},
    {"AddingNodeListCS", "NetworkInfoCS"},
    {"mPairMapCS"},
    {"mEventListCS", "mUsedIDListCS"},
    {"mLayerCS", "mTransportStateCS"},
    {"mStateCS", "mEchoCS"},
    {"mSendCS"},
    {"mHopCS", "mHopWindowCS"},
    {"mSocketCS"},
};

std::atomic<uint64_t> g_violations{0};

struct stHeld {
  const CNetCS* cs;
  int rank;
};
thread_local std::vector<stHeld> t_held;

}  // namespace

int LockRank(const char* name) {
  // "layer->mSendMessageListCS" and "agent.mStateCS" rank by the member's own name.
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '.' || *p == '>') name = p + 1;
  }
  for (size_t rank = 0; rank < sizeof kOrder / sizeof kOrder[0]; ++rank) {
    for (const char* n : kOrder[rank]) {
      if (n != nullptr && std::strcmp(n, name) == 0) return static_cast<int>(rank);
    }
  }
  return -1;
}

uint64_t LockOrderViolations() { return g_violations.load(); }

CNamedScopedLock::CNamedScopedLock(CNetCS& cs, const char* name, const char* file, int line)
    : CNamedScopedLock(cs, name, file, line, LockRank(name)) {}

CNamedScopedLock::CNamedScopedLock(CNetCS& cs, const char* name, const char* file, int line, int rank)
    : cs_(&cs), name_(name), file_(file), line_(line), rank_(rank) {
  bool reentry = false;
  int highest = -1;
  for (const stHeld& h : t_held) {
    reentry = reentry || h.cs == &cs;
    if (h.rank > highest) highest = h.rank;
  }
  if (!reentry && (rank_ < 0 || rank_ < highest)) {
    if (g_violations.fetch_add(1) == 0) {
      std::fprintf(stderr, "network lock %s taken out of order at %s:%d\n", name_, file_, line_);
    }
  }
  cs_->lock();
  t_held.push_back({cs_, rank_ < 0 ? highest : rank_});
}

void CNamedScopedLock::Unlock() {
  if (released_) return;
  released_ = true;
  for (size_t i = t_held.size(); i-- > 0;) {
    if (t_held[i].cs == cs_) {
      t_held.erase(t_held.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  cs_->unlock();
}

}  // namespace Network
