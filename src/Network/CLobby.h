#pragma once
// The lobby service's client: a host registers its room, keeps it alive every 5 s and closes it; a joiner
// lists the rooms and asks for what it needs to reach a room's host. Every request is one job (a thread).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/Network/CNet/CNetCodec.h"
#include "src/Network/CThreadProcess.h"

namespace Network {

// One room: as listed, as registered by this copy (own room) or as chosen to join.
struct stRoomInfo {
  int64_t id = 0;
  uint8_t type = 0;  // 1: the room has a password
  std::u16string name;
  uint8_t playerCount = 0;
  uint8_t difficulty = 0;  // the game mode: 0 cooperative, 1 battle
  std::u16string comment;
  int32_t natType = 0;  // the host's
  std::u16string userName;
  int32_t joinable = 0;  // 0 this copy can join, 2 it cannot (the NAT types do not fit)
  std::u16string password;
  uint32_t roomKey = 0;
};

// What a joiner needs to reach the chosen room's host.
struct stRoomNode {
  std::u16string password;  // typed by the joiner, sent with the request
  std::string host;
  uint16_t port = 0;
  bool pairing = false;  // the host is reached through the rendezvous pairing
};

// What the lobby jobs read and write, owned by the network service.
struct stLobbyRecord {
  std::string baseUrl;  // the lobby service's root ("http://host:port" or https); paths go under /kovelin/room/
  uint64_t productCode = 0;
  stNodeInfo* nodeInfo = nullptr;  // this copy's
  stRoomInfo* room = nullptr;      // the own room when hosting, the chosen room when joining
  std::atomic<uint32_t> refreshKey{0};
  std::atomic<int32_t> clientCount{1};  // written by the game thread as players come and go
};

class CLobbyHost {
 public:
  class CRoomRegister : public CThreadProcess {
   public:
    static constexpr int64_t kNoRegistration = -1000;
    static constexpr int64_t kNoToken = -5;
    explicit CRoomRegister(stLobbyRecord* lobby) : lobby_(lobby) {}
    ~CRoomRegister() override;
    // Waits for the job, stops the refresh; room id back to -1000.
    void Stop();
    // -1000 none, -5 no valid token, other negatives the service's code, else the registered room's id.
    int64_t RoomId() const { return roomId_.load(); }
    bool Refreshing() const;
    // Tests shorten the refresh period (5,000 ms).
    int refreshPeriodMs = 5000;

   protected:
    void Prepare() override;
    void Run() override;

   private:
    void StartRefresh();
    void StopRefresh();
    // Runs on the refresh thread with its own copies: a later Prepare may rewrite the members meanwhile.
    void RefreshLoop(std::string refreshUrl, std::string uuid, int periodMs);
    stLobbyRecord* lobby_;
    std::atomic<int64_t> roomId_{kNoRegistration};
    // Built on the game thread in Prepare, so the job and the refresh never read records it may be changing.
    std::string baseUrl_;
    std::string registerUrl_;  // without the token's value, which comes last
    std::string uuid_;         // encoded
    std::atomic<bool> refreshing_{false};
    std::thread refresh_;
    std::mutex refreshLock_;
    std::condition_variable refreshWake_;
    bool refreshStop_ = false;
  };

  class CRoomCloser : public CThreadProcess {
   public:
    explicit CRoomCloser(stLobbyRecord* lobby) : lobby_(lobby) {}
    ~CRoomCloser() override { Join(); }
    // The room id the close request names (copied when the closer starts).
    int64_t roomId = 0;

   protected:
    void Prepare() override;
    void Run() override;

   private:
    stLobbyRecord* lobby_;
    std::string url_;
  };
};

class CLobbyClient {
 public:
  class CRoomListGettter : public CThreadProcess {
   public:
    explicit CRoomListGettter(stLobbyRecord* lobby) : lobby_(lobby) {}
    ~CRoomListGettter() override { Join(); }
    // Read after the job has finished.
    const std::vector<stRoomInfo>& Rooms() const { return rooms_; }
    bool Succeeded() const { return success_.load() != 0; }
    void Clear() { rooms_.clear(); }

   protected:
    void Prepare() override;
    void Run() override;

   private:
    stLobbyRecord* lobby_;
    std::vector<stRoomInfo> rooms_;
    std::atomic<uint8_t> success_{0};
    std::string url_;
    bool ownHasIpv6_ = false;
    int32_t ownNatType_ = 0;
  };

  class CRoomNodeGettter : public CThreadProcess {
   public:
    static constexpr int32_t kNoAnswer = -1000;
    static constexpr int32_t kWrongPassword = -4;
    explicit CRoomNodeGettter(stLobbyRecord* lobby) : lobby_(lobby) {}
    ~CRoomNodeGettter() override { Join(); }
    // The room key (0 or more) on success, the service's negative code, or -1000 before an answer.
    int32_t Result() const { return result_.load(); }
    // The password is set before Start; the rest is read after the job has finished. A host that is not a
    // numeric address, or a port of 0, leaves the host empty: there is nothing to connect to.
    stRoomNode node;

   protected:
    // Also forgets the previous answer's host, so a failed request never leaves an old room's address.
    void Prepare() override;
    void Run() override;

   private:
    stLobbyRecord* lobby_;
    std::atomic<int32_t> result_{kNoAnswer};
    std::string url_;
  };
};

// Whether a listed room can be joined from here (0) or not (2).
int32_t RoomJoinability(int32_t ownNatType, bool ownHasIpv6, int32_t hostNatType, bool hostHasIpv6);

// Texts from the lobby (room names, comments, user names) are cut to this many UTF-8 bytes.
constexpr size_t kLobbyTextLimit = 128;
// Reads a room list reply into `rooms` (appending) as the room-list job does; false when the reply is cut or
// holds a bad number (the rooms before stay).
bool ParseRoomList(const std::vector<uint8_t>& body, int32_t ownNatType, bool ownHasIpv6,
                   std::vector<stRoomInfo>* rooms);
// Reads a room node reply into `node` as the room-node job does: the first line's number (-1000 when it is
// not one); when it is 0 or more, the host, port and pairing flag as far as the reply holds them.
int32_t ParseRoomNode(const std::vector<uint8_t>& body, stRoomNode* node);
// Whether `text` is a numeric IPv4 or IPv6 address, exactly (no names, no scope, no shorthand IPv4 forms).
bool IsNumericAddress(const std::string& text);

}  // namespace Network
