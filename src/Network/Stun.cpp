#include "src/Network/Stun.h"

// Placeholder until the client lands: no server is ever reached.
namespace Network {

int RunStunNatTest(stStunAddress*, const stStunAddress&, bool*, bool* hairpin, uint16_t) {
  if (hairpin) *hairpin = false;
  return kStunLocalError;
}

bool ResolveStunServer(const std::string&, stStunAddress*) { return false; }

}  // namespace Network
