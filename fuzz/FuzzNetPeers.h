#pragma once
// The two transports the network fuzz targets feed: a host (node 1) and a client (node 2), never started,
// so nothing leaves. Made once per process; ResetFuzzPeers empties their agent lists after each input.
#include "src/Network/CNet/CAgentList.h"
#include "src/Network/CNet/CNet.h"

inline Network::CNet* FuzzHost() {
  static Network::CNet* host = [] {
    auto* n = new Network::CNet();
    n->isHost = true;
    n->ownNodeId.store(1);
    return n;
  }();
  return host;
}

inline Network::CNet* FuzzClient() {
  static Network::CNet* client = [] {
    auto* n = new Network::CNet();
    n->ownNodeId.store(2);
    return n;
  }();
  return client;
}

inline void ResetFuzzPeers() {
  FuzzHost()->AgentList().Clear();
  FuzzClient()->AgentList().Clear();
  FuzzClient()->ownNodeId.store(2);
}
