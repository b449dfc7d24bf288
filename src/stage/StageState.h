#pragma once
// The actors' share of the per-frame state hash and of the state dump: CActManager's list in order, actor
// by actor. Without a manager both see no actors.
#include <string>

class CStateHash;

// Feeds the actor count, then every listed actor's state, in list order.
void HashActors(CStateHash& hash);
// One line per listed actor, in list order: "<position in list> <the actor's state>\n"; empty without actors.
std::string DumpActors();
