// The wrapper-by-object registry under threads: one wrapper per object when
// two threads wrap it at once, and host frees racing wrapper releases.
#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

#include "wrappers/object_registry.h"
#include "wrappers/test_classes.h"

namespace qob::wrappertest {
namespace {

constexpr int kRounds = 2000;

TEST(ObjectRegistryThreads, TwoThreadsWrappingOneObjectGetOneWrapper) {
  RegisterTestWrappers();
  std::vector<std::unique_ptr<TCounter>> objects;
  for (int i = 0; i < kRounds; ++i) objects.push_back(std::make_unique<TCounter>());
  std::vector<IDispatch*> seen[2];
  std::vector<Variant> kept[2];
  std::barrier start(2);
  auto wrapAll = [&](int AThread) {
    start.arrive_and_wait();
    for (auto& object : objects) {
      kept[AThread].push_back(ClassWrapperToVar(object.get()));
      seen[AThread].push_back(kept[AThread].back().VDispatch);
    }
  };
  std::thread first(wrapAll, 0), second(wrapAll, 1);
  first.join();
  second.join();
  for (int i = 0; i < kRounds; ++i) ASSERT_EQ(seen[0][i], seen[1][i]) << "object " << i;
}

TEST(ObjectRegistryThreads, HostFreesRacingWrapperReleasesLeaveNothingBehind) {
  RegisterTestWrappers();
  const int alive = TCounter::Alive;
  std::vector<std::unique_ptr<TCounter>> hosted;
  std::vector<Variant> wrappers;
  for (int i = 0; i < kRounds; ++i) {
    hosted.push_back(std::make_unique<TCounter>());
    wrappers.push_back(ClassWrapperToVar(hosted.back().get()));
  }
  // Objects that scripts own: one thread frees them while another drops a
  // second reference to the same wrapper.
  std::vector<Variant> owned, ownedCopies;
  for (int i = 0; i < kRounds; ++i) {
    owned.push_back(ClassWrapperToVarOwned(std::make_unique<TCounter>()));
    ownedCopies.push_back(owned.back());
  }
  std::barrier start(4);
  std::thread freeHosted([&] {
    start.arrive_and_wait();
    for (auto& object : hosted) object.reset();
  });
  std::thread releaseWrappers([&] {
    start.arrive_and_wait();
    for (auto& wrapper : wrappers) wrapper.Clear();
  });
  std::thread freeOwned([&] {
    start.arrive_and_wait();
    for (auto& wrapper : owned) {
      CallProc(DispatchOf(wrapper).get(), u"Free");
      wrapper.Clear();
    }
  });
  std::thread churn([&] {
    // Wrapping and freeing other objects rebuilds the release filter meanwhile.
    start.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
      auto object = std::make_unique<TCounter>();
      Variant wrapper = ClassWrapperToVar(object.get());
      if (i % 2) object.reset();
      ownedCopies[static_cast<size_t>(i)].Clear();
    }
  });
  for (std::thread* t : {&freeHosted, &releaseWrappers, &freeOwned, &churn}) t->join();
  EXPECT_EQ(TCounter::Alive, alive);
  EXPECT_EQ(TWrapperByObject::Instance().Count(), 0u);
}

}  // namespace
}  // namespace qob::wrappertest
