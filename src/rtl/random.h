// The runtime's one pseudo-random generator, shared by every script and
// thread of the process; each call takes its lock, so concurrent callers
// never race on its state.
#pragma once

#include <cstdint>

namespace qob {

// A value in [0, 1): every representable step equally likely, 1 never.
double RandomDouble();
// A value in 0 .. ALimit - 1; ALimit must be positive.
int32_t RandomBelow(int32_t ALimit);
// Seeds the generator from the clock.
void Randomize();
// The seed last given to the generator (by SetRandSeed or Randomize); the
// same seed gives the same sequence again.
int32_t RandSeed();
void SetRandSeed(int32_t ASeed);

}  // namespace qob
