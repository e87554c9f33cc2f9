// Deadlines of host calls: withdrawn ones never fire, expired ones fire once and abort
// their machine.
#include "vm/vm_deadlines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "vm/vm_test_support.h"

namespace qob::vmtest {
namespace {

using std::chrono::milliseconds;

// The watcher once waited on the time of a deadline that had been withdrawn meanwhile,
// reading freed memory (found by the run harnesses under AddressSanitizer).
TEST(VMDeadlinesTest, DeadlinesWithdrawnWhileTheWatcherWaitsForThemNeverFire) {
  TTestScript script;
  auto vm = script.Run();
  std::atomic<int> fired{0};
  const std::function<void()> onExpired = [&fired] { ++fired; };
  for (int i = 0; i < 30; ++i) {
    TQOBDeadline deadline(vm->Id(), milliseconds(40), &onExpired);
    std::this_thread::sleep_for(milliseconds(1));  // the watcher waits for it meanwhile
  }
  std::this_thread::sleep_for(milliseconds(80));
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(vm->IsAborting());
}

TEST(VMDeadlinesTest, AnExpiredDeadlineFiresOnceAndAbortsItsMachine) {
  TTestScript script;
  auto vm = script.Run();
  std::atomic<int> fired{0};
  const std::function<void()> onExpired = [&fired] { ++fired; };
  {
    TQOBDeadline deadline(vm->Id(), milliseconds(1), &onExpired);
    for (int i = 0; i < 20000 && fired == 0; ++i) std::this_thread::sleep_for(milliseconds(1));
  }
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(vm->IsAborting());
}

}  // namespace
}  // namespace qob::vmtest
