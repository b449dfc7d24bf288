#pragma once
// MT19937 as published by Matsumoto and Nishimura: the engine's random source for the simulation.
// Not synchronised: an instance belongs to one thread (the VeskMath source to the simulation's).
#include <cstdint>

// A complete snapshot of the generator, so that a replay or a resynchronising peer can restore it.
struct stMtState {
  static constexpr int kWords = 624;
  std::uint32_t words[kWords] = {};
  std::uint32_t index = kWords + 1;  // above 623: the next draw regenerates the words first
  std::uint64_t drawCount = 0;       // draws since the last seeding (part of the per-frame state hash)
};

class CMersenneTwister {
 public:
  static constexpr int kWords = stMtState::kWords;

  // Unseeded: the state is all zero, so every draw yields 0 until Seed is called.
  CMersenneTwister() = default;
  explicit CMersenneTwister(std::uint32_t seed) { Seed(seed); }

  void Seed(std::uint32_t seed);
  std::uint32_t Next();
  // Back to the unseeded state.
  void Reset() { state_ = stMtState{}; }

  const stMtState& GetState() const { return state_; }
  void SetState(const stMtState& state) { state_ = state; }
  std::uint64_t GetDrawCount() const { return state_.drawCount; }
  // FNV-1a (64-bit) over the state words, the index and the draw count: two generators with the same
  // digest draw the same numbers from here on (the per-frame state hash and desync checks use it).
  std::uint64_t StateDigest() const;

 private:
  void Twist();

  stMtState state_;
};
