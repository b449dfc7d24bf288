#pragma once
// Helper threads that draw parts of one call beside the calling thread. A call's target is cut into pieces (bands of
// rows), several for each thread, and each thread draws every triangle of the call clipped to the piece it took:
// each pixel is still drawn by one thread, in the call's order, so the pixels are the same as drawn by one thread
// alone. Pieces are taken one at a time by whoever is free, so a helper taken off its processor holds the call up by
// the piece it is drawing at most, and the rest of its share is drawn by the others. A call that still waited for
// one longer than the caller alone would have drawn it has the next calls drawn by one thread fewer for a while.
#include <cstdint>

namespace SoftWorkers {

// Threads that may draw the next call: the caller and its helpers. One plus the helpers, which are the processors
// this process may run on less one, at most kMaxHelpers; after a call they made slower, one thread fewer for a
// spell, then one more is tried again (the team shrinks to the caller alone only if even one helper loses).
// SetThreads overrides it (1: no helpers) and then the count never changes.
constexpr int kMaxHelpers = 3;
// The spell after a loss of a team that paid for itself; each lost try doubles it, up to the longest.
constexpr int kFirstSpellMs = 16, kLongestSpellMs = 1024;
int Threads();
void SetThreads(int threads);  // 0: back to the processors' count
// The team the default count keeps between tries (tests): Threads() gives one more once a spell has run out.
int KeptThreads();

// Pieces a call is cut into for each thread drawing it (smaller pieces cost each thread a pass over the call's
// triangles more); SetPiecesPerThread overrides it for benchmarks and tests (1: a piece for each thread; 0: back
// to the default).
constexpr int kPiecesPerThread = 4;
constexpr int kMaxPiecesPerThread = 8;
constexpr int kMaxPieces = (kMaxHelpers + 1) * kMaxPiecesPerThread;
int PiecesPerThread();
void SetPiecesPerThread(int pieces);
// Pieces a call drawn by every thread is cut into: Threads() * PiecesPerThread().
int Pieces();

// Calls run by more than one thread so far, spells a call the helpers made slower began, and the length of the
// last one (tests).
uint64_t SharedCalls();
uint64_t Spells();
int LastSpellMs();

// Runs job(context, piece) once for each piece in [0, pieces), pieces <= kMaxPieces: the caller and up to
// Threads() - 1 helpers each take the next piece nobody has taken until none is left; returns when every piece
// is done. Pieces are taken in order, so a piece's neighbours run at about the same time. A job must not call Run.
void Run(int pieces, void (*job)(void* context, int piece), void* context);

template <typename F>
void Run(int pieces, F& job) {
  Run(
      pieces, [](void* c, int piece) { (*static_cast<F*>(c))(piece); }, &job);
}

}  // namespace SoftWorkers
