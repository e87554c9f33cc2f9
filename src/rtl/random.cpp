#include "rtl/random.h"

#include <chrono>
#include <mutex>
#include <random>

namespace qob {

namespace {

class TRandomGenerator {
 public:
  double NextDouble() {
    std::lock_guard lock(FLock);
    // The top 53 bits as a fraction.
    return static_cast<double>(FEngine() >> 11) * 0x1p-53;
  }
  int32_t NextBelow(int32_t ALimit) {
    std::lock_guard lock(FLock);
    return std::uniform_int_distribution<int32_t>(0, ALimit - 1)(FEngine);
  }
  void Seed(uint64_t ASeed) {
    std::lock_guard lock(FLock);
    FEngine.seed(ASeed);
  }

 private:
  std::mutex FLock;
  std::mt19937_64 FEngine{std::random_device{}()};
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
  Generator().Seed(static_cast<uint64_t>(now));
}

}  // namespace qob
