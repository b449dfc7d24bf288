/*
 * Forwards two reads of an actor to functions registered at run time, kept in one static pair that
 * Set replaces as a whole.
 */
#include "src/stage/CPlayerReadLink.h"

namespace {
struct stReaders {
  CPlayerReadLink::GaugeFn gauge;
  CPlayerReadLink::ActionStateFn actionState;
};
// Built on first use, so it exists even for a very early Set.
stReaders& Readers() {
  static stReaders readers;
  return readers;
}
}  // namespace

void CPlayerReadLink::Set(GaugeFn gauge, ActionStateFn actionState) {
  Readers().gauge = std::move(gauge);
  Readers().actionState = std::move(actionState);
}

int32_t CPlayerReadLink::Gauge(CActPlayer& player) { return Readers().gauge ? Readers().gauge(player) : 0; }

int32_t CPlayerReadLink::ActionState(CActBase& actor) {
  return Readers().actionState ? Readers().actionState(actor) : 0;
}
