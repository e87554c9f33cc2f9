/*
 * Keeps one process-wide 64-bit Mersenne Twister and its seed behind a mutex. The free functions
 * reach it through a static built on first use, so seeding, reseeding from the clock and drawing
 * all act on the same state.
 */
#include "rtl/random.h"

#include <chrono>
#include <mutex>
#include <random>

namespace qob {

namespace {

class TRandomGenerator {
 public:
  // The 53 kept bits fit a double's significand exactly, so the largest result is (2^53 - 1) /
  // 2^53, just below 1.
  double NextDouble() {
    std::lock_guard lock(FLock);
    // The top 53 bits as a fraction.
    return static_cast<double>(FEngine() >> 11) * 0x1p-53;
  }
  int32_t NextBelow(int32_t ALimit) {
    std::lock_guard lock(FLock);
    return std::uniform_int_distribution<int32_t>(0, ALimit - 1)(FEngine);
  }
  void Seed(int32_t ASeed) {
    std::lock_guard lock(FLock);
    FSeed = ASeed;
    FEngine.seed(static_cast<uint32_t>(ASeed));
  }
  int32_t LastSeed() {
    std::lock_guard lock(FLock);
    return FSeed;
  }

 private:
  std::mutex FLock;
  // Declared before FEngine, which is initialised from it.
  int32_t FSeed = static_cast<int32_t>(std::random_device{}());
  std::mt19937_64 FEngine{static_cast<uint32_t>(FSeed)};
};

TRandomGenerator& Generator() {
  static TRandomGenerator generator;
  return generator;
}

}  // namespace

double RandomDouble() {
  return Generator().NextDouble();
}

int32_t RandomBelow(int32_t ALimit) {
  return Generator().NextBelow(ALimit);
}

void Randomize() {
  const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  Generator().Seed(static_cast<int32_t>(now));
}

int32_t RandSeed() {
  return Generator().LastSeed();
}

void SetRandSeed(int32_t ASeed) {
  Generator().Seed(ASeed);
}

}  // namespace qob
