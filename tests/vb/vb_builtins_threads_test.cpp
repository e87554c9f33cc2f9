// Built-ins called from several threads at once: Rnd shares the runtime's
// one generator and GetRef asks whichever machine calls it, so threads
// running scripts side by side neither race nor mix up their machines.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vb/vb_builtins_test_support.h"

namespace qob {
namespace {

using vb_test::VbBuiltinsTest;

// Answers with its own tag, so a handler made for the wrong machine shows.
class TTaggedMachine : public TQOBVMBase {
 public:
  explicit TTaggedMachine(std::u16string ATag) : FTag(std::move(ATag)) {}
  void MakeEventHandler(const WideString& AProcName, Variant& AResult) override {
    AResult = Variant(WideString(FTag + u":" + std::u16string(AProcName.view())));
  }

 private:
  std::u16string FTag;
};

TEST_F(VbBuiltinsTest, RndAndGetRefServeConcurrentCallersWithoutSharedState) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 2000;
  std::vector<std::unique_ptr<TTaggedMachine>> machines;
  for (int t = 0; t < kThreads; ++t)
    machines.push_back(std::make_unique<TTaggedMachine>(u"vm" + std::u16string(1, u'0' + t)));
  std::atomic<int> wrongHandlers{0};
  std::atomic<int> outOfRange{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      TVbIntrinsic& getRef = Builtin("GetRef");
      TVbIntrinsic& rnd = Builtin("Rnd");
      const std::u16string expected = u"vm" + std::u16string(1, u'0' + t) + u":P";
      for (int i = 0; i < kCalls; ++i) {
        TQOBCall call;
        call.FBracketType = bkVbRound;
        call.FArgCount = 1;
        call.FResMask = ~0u;
        Variant name(u"P");
        Variant handler;
        getRef.Execute(machines[t].get(), &call, &name, handler);
        if (handler.StringView() != expected) ++wrongHandlers;
        call.FArgCount = 0;
        Variant random;
        rnd.Execute(machines[t].get(), &call, nullptr, random);
        if (!(random.VDouble >= 0 && random.VDouble < 1)) ++outOfRange;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrongHandlers.load(), 0);
  EXPECT_EQ(outOfRange.load(), 0);
}

}  // namespace
}  // namespace qob
