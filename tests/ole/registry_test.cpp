/*
 * Tests a process-wide registry that maps ProgIDs, matched without regard to case, to factory
 * functions. It also tests a running-object table that holds one object per name until it is
 * revoked. Failures come out as EOleSysError, carrying an HRESULT and a message that ends with the
 * ProgID. Both tables are global and outlive each test, so every test unregisters or revokes the
 * names it adds.
 */
#include <gtest/gtest.h>

#include "ole/dispatch_object.h"
#include "ole/ole_registry.h"
#include "rtl/exceptions.h"
#include "support/empty_dispatch.h"

namespace qob {
namespace {

// Counts live instances so tests can see who holds references.
class Tracked final : public testing::TEmptyDispatch {
 public:
  explicit Tracked(int* live) : live_(live) { ++*live_; }
  ~Tracked() override { --*live_; }

 private:
  // Not owned; it must outlive every Tracked that points to it, because the constructor and
  // destructor write through it.
  int* live_;
};

// An object that offers no IDispatch.
class PlainUnknown final : public ComObject<IUnknown, IID_IUnknown> {};

// Only EOleSysError is caught and checked; any other exception escapes to the test. A normal
// return is recorded as a failure.
void ExpectOleError(const std::function<void()>& call, HRESULT code, std::u16string_view text) {
  try {
    call();
    ADD_FAILURE() << "no exception";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), code);
    EXPECT_EQ(e.Message().view(), text);
  }
}

TEST(OleClassRegistryTest, CreatesRegisteredClassesByProgIdIgnoringCase) {
  int live = 0;
  RegisterOleClass(u"Demo.Counter", [&live] { return ComPtr<IDispatch>(new Tracked(&live)); });
  ComPtr<IDispatch> first = CreateOleObject(u"demo.COUNTER");
  ComPtr<IDispatch> second = CreateOleObject(u"Demo.Counter");
  ASSERT_TRUE(first && second);
  // CreateOleObject runs the factory on every call, so the two calls give distinct objects and
  // live reaches 2.
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(live, 2);

  // Unregistering removes only the factory. The objects already created stay alive until their
  // pointers are reset below, which is when live drops to 0.
  UnregisterOleClass(u"DEMO.counter");
  ExpectOleError([] { CreateOleObject(u"Demo.Counter"); }, CO_E_CLASSSTRING,
                 u"Invalid class string: Demo.Counter");
  first.reset();
  second.reset();
  EXPECT_EQ(live, 0);
}

TEST(OleClassRegistryTest, FactoryWithoutObjectIsAnError) {
  // A factory that returns an empty pointer is reported as CLASS_E_CLASSNOTAVAILABLE; no null
  // object reaches the caller.
  RegisterOleClass(u"Demo.Empty", [] { return ComPtr<IDispatch>(); });
  ExpectOleError([] { CreateOleObject(u"Demo.Empty"); }, CLASS_E_CLASSNOTAVAILABLE,
                 u"ClassFactory cannot supply requested class: Demo.Empty");
  UnregisterOleClass(u"Demo.Empty");
}

TEST(RunningObjectTableTest, HoldsRegisteredObjectsUntilRevoked) {
  ExpectOleError([] { GetActiveOleObject(u"Demo.Server"); }, MK_E_UNAVAILABLE,
                 u"Operation unavailable: Demo.Server");
  int live = 0;
  {
    ComPtr<IDispatch> server(new Tracked(&live));
    // server is released at the closing brace, and the table's own reference is what keeps live at
    // 1.
    RegisterActiveObject(u"Demo.Server", server.get());
  }
  EXPECT_EQ(live, 1) << "the table keeps its own reference";
  ComPtr<IDispatch> found = GetActiveOleObject(u"DEMO.SERVER");
  ASSERT_TRUE(found);

  // A new registration replaces and releases the old object.
  RegisterActiveObject(u"demo.server", ComPtr<IDispatch>(new Tracked(&live)).get());
  // The replacement names differ only in case from the first registration, yet they hit the same
  // entry.
  EXPECT_NE(GetActiveOleObject(u"Demo.Server").get(), found.get());
  found.reset();
  // The first object dies once both of its holders let go: the table gave it up when it was
  // replaced, and found is reset here. Only the second object, held by the table, remains.
  EXPECT_EQ(live, 1);

  RevokeActiveObject(u"Demo.Server");
  EXPECT_EQ(live, 0);
  ExpectOleError([] { GetActiveOleObject(u"Demo.Server"); }, MK_E_UNAVAILABLE,
                 u"Operation unavailable: Demo.Server");
  RevokeActiveObject(u"Demo.Server");  // revoking twice is harmless
}

TEST(RunningObjectTableTest, RejectsObjectsWithoutDispatch) {
  // Registration accepts an object that has no IDispatch; E_NOINTERFACE only appears when the
  // object is fetched.
  RegisterActiveObject(u"Demo.Plain", ComPtr<IUnknown>(new PlainUnknown).get());
  ExpectOleError([] { GetActiveOleObject(u"Demo.Plain"); }, E_NOINTERFACE,
                 u"No such interface supported: Demo.Plain");
  RevokeActiveObject(u"Demo.Plain");
  // A null object is rejected at registration itself, and the message does not name the ProgID.
  ExpectOleError([] { RegisterActiveObject(u"Demo.Null", nullptr); }, E_INVALIDARG,
                 u"The parameter is incorrect.");
}

}  // namespace
}  // namespace qob
