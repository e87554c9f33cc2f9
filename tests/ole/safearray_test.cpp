/*
 * Tests safe-array creation, element access, redimensioning and VarArrayOf, working through
 * Variants whose VArray field points at the array. Stores convert the value to the array's element
 * type, and failures use the variant exception classes. An index vector gives one index per
 * dimension, first dimension first. The indices used show that each TSafeArrayBound is {lower
 * bound, element count}: {1, 3} allows indices 1 to 3.
 */
#include "ole/safearray.h"

#include <gtest/gtest.h>

#include <vector>

#include "rtl/exceptions.h"
#include "support/invariant_settings.h"
#include "support/variant_values.h"

namespace qob {
namespace {

using namespace testing;

// Dereferences VArray without checking VType, so callers pass only array variants. The indices are
// taken by value so that brace lists can be passed.
Variant Get(const Variant& array, std::vector<int32_t> indices) {
  return SafeArrayGetElement(*array.VArray, indices);
}

void Put(Variant& array, std::vector<int32_t> indices, const Variant& value) {
  SafeArrayPutElement(*array.VArray, indices, value);
}

using SafeArrayTest = InvariantSettingsTest;

TEST_F(SafeArrayTest, TypedArraysStartWithTheTypesEmptyValueAndConvertWhatIsStored) {
  const TSafeArrayBound bounds[] = {{1, 3}};
  Variant ints = VarArrayCreate(bounds, varInteger);
  EXPECT_EQ(ints.VType, varArray | varInteger);
  // New elements hold the empty value of their type: 0 for an Integer array and "" for a String
  // array.
  EXPECT_TRUE(Same(Get(ints, {2}), Variant(0)));
  Put(ints, {2}, Variant(u"5"));
  // 2.5 is stored as 2 because ties round to the even neighbour; text "5" is parsed before it is
  // stored.
  Put(ints, {3}, Variant(2.5));
  EXPECT_TRUE(Same(Get(ints, {2}), Variant(5)));
  EXPECT_TRUE(Same(Get(ints, {3}), Variant(2)));

  Variant texts = VarArrayCreate(bounds, varOleStr);
  EXPECT_TRUE(Same(Get(texts, {1}), Variant(u"")));
  Put(texts, {1}, Variant(true));
  // True stored into a String array becomes the text "True".
  EXPECT_TRUE(Same(Get(texts, {1}), Variant(u"True")));

  // A Variant array keeps values as they are; a reference is stored as its value.
  Variant any = VarArrayCreate(bounds, varVariant);
  Variant target(u"kept");
  // A Currency value stays Currency in a Variant array; it is not turned into Double.
  Put(any, {1}, Cur(15000));
  Put(any, {2}, Variant::RefTo(&target));
  // So is a by-reference scalar, as a caller's DISPPARAMS may hold.
  int32_t storage = 41;
  Variant byRef;
  byRef.VType = varByRef | varInteger;
  byRef.VPointer = &storage;
  Put(any, {3}, byRef);
  // VarArrayOf also reads the by-reference value at build time, so the later write of 0 to storage
  // does not reach the array.
  const Variant listed = VarArrayOf(std::vector<Variant>{byRef});
  // Both sources change only after they were stored. The reads below still see "kept" and 41,
  // which shows that values were copied, not references.
  target = Variant(1);
  storage = 0;
  EXPECT_TRUE(Same(Get(any, {1}), Cur(15000)));
  EXPECT_TRUE(Same(Get(any, {2}), Variant(u"kept")));
  EXPECT_TRUE(Same(Get(any, {3}), Variant(41)));
  EXPECT_TRUE(Same(Get(listed, {0}), Variant(41)));
}

TEST_F(SafeArrayTest, FailedStoresLeaveTheElementUnchanged) {
  const TSafeArrayBound bounds[] = {{0, 2}, {-1, 2}};
  Variant bytes = VarArrayCreate(bounds, varByte);
  Put(bytes, {1, 0}, Variant(7));
  // Text that is not a number raises a cast error, and 256 overflows a Byte. Get then shows that
  // the element still holds 7 after both failures.
  EXPECT_THROW(Put(bytes, {1, 0}, Variant(u"abc")), EVariantTypeCastError);
  EXPECT_THROW(Put(bytes, {1, 0}, Variant(256)), EVariantOverflowError);
  EXPECT_TRUE(Same(Get(bytes, {1, 0}), Byte(7)));

  struct BadIndex {
    std::vector<int32_t> indices;
  };
  // The array has dimension 0 with indices 0 to 1 and dimension 1 with indices -1 to 0. {2, 0},
  // {0, -2} and {0, 1} each go one past a limit, and {0} and {0, 0, 0} have the wrong number of
  // indices.
  for (const BadIndex& c :
       std::vector<BadIndex>{{{2, 0}}, {{0, -2}}, {{0, 1}}, {{0}}, {{0, 0, 0}}}) {
    try {
      Put(bytes, c.indices, Variant(1));
      ADD_FAILURE() << "index accepted";
    } catch (const EVariantBadIndexError& e) {
      EXPECT_EQ(e.Message().view(), u"Variant or safe array index out of bounds");
    }
    // Reads apply the same bounds and index-count checks as stores.
    EXPECT_THROW(Get(bytes, c.indices), EVariantBadIndexError);
  }
}

TEST_F(SafeArrayTest, RedimKeepsTheRemainingElements) {
  const TSafeArrayBound bounds[] = {{0, 2}, {1, 2}};
  Variant grid = VarArrayCreate(bounds, varInteger);
  // The values 1 to 4 are laid out by column: {0,1}=1, {1,1}=2, {0,2}=3, {1,2}=4.
  int value = 0;
  for (int32_t j = 1; j <= 2; ++j)
    for (int32_t i = 0; i <= 1; ++i) Put(grid, {i, j}, Variant(++value));

  // Changes the last dimension to indices 1 to 3. Elements keep their index positions ({1,2} is
  // still 4), and the new {1,3} starts at 0.
  SafeArrayRedim(*grid.VArray, {1, 3});
  EXPECT_EQ(SafeArrayHighBound(*grid.VArray, 2), 3);
  EXPECT_TRUE(Same(Get(grid, {0, 1}), Variant(1)));
  EXPECT_TRUE(Same(Get(grid, {1, 2}), Variant(4)));
  EXPECT_TRUE(Same(Get(grid, {1, 3}), Variant(0)));

  // Shrinking to a single index keeps {1,1}=2 and drops the j=2 column, so {0,2} is now out of
  // bounds.
  SafeArrayRedim(*grid.VArray, {1, 1});
  EXPECT_TRUE(Same(Get(grid, {1, 1}), Variant(2)));
  EXPECT_THROW(Get(grid, {0, 2}), EVariantBadIndexError);

  EXPECT_THROW(SafeArrayRedim(*grid.VArray, {1, -1}), EVariantArrayCreateError);
  // A count of 2^30 with 2 in the other dimension is rejected as too large, just like the negative
  // count above.
  EXPECT_THROW(SafeArrayRedim(*grid.VArray, {0, int32_t{1} << 30}), EVariantArrayCreateError);
  EXPECT_EQ(SafeArrayHighBound(*grid.VArray, 2), 1);  // unchanged by the failures
}

TEST_F(SafeArrayTest, CreationChecksBoundsSizesAndElementTypes) {
  const TSafeArrayBound negative[] = {{0, -1}};
  // 2^20 × 2^20 elements exceeds what creation allows. A count of 2 from lower bound 2147483647
  // would put the high bound past int32.
  const TSafeArrayBound huge[] = {{0, 1 << 20}, {0, 1 << 20}};
  const TSafeArrayBound pastIntegerRange[] = {{2147483647, 2}};
  const TSafeArrayBound fine[] = {{0, 1}};
  EXPECT_THROW(VarArrayCreate(negative), EVariantArrayCreateError);
  EXPECT_THROW(VarArrayCreate(huge), EVariantArrayCreateError);
  EXPECT_THROW(VarArrayCreate(pastIntegerRange), EVariantArrayCreateError);
  // An empty bound list, meaning zero dimensions, is rejected, and so are the element types
  // varNull and TVarType{15}.
  EXPECT_THROW(VarArrayCreate({}), EVariantArrayCreateError);
  EXPECT_THROW(VarArrayCreate(fine, varNull), EVariantArrayCreateError);
  EXPECT_THROW(VarArrayCreate(fine, TVarType{15}), EVariantArrayCreateError);
}

TEST_F(SafeArrayTest, VarArrayOfBuildsAZeroBasedVariantArray) {
  Variant text(u"b");
  const std::vector<Variant> values = {Variant(1), Variant::RefTo(&text), Variant::Null()};
  const Variant array = VarArrayOf(values);
  EXPECT_EQ(array.VType, varArray | varVariant);
  // VarArrayOf always uses lower bound 0, so the high bound is count − 1. That is 2 here, and -1
  // for the empty list below.
  EXPECT_EQ(SafeArrayLowBound(*array.VArray, 1), 0);
  EXPECT_EQ(SafeArrayHighBound(*array.VArray, 1), 2);
  EXPECT_TRUE(Same(Get(array, {0}), Variant(1)));
  EXPECT_TRUE(Same(Get(array, {1}), Variant(u"b")));
  EXPECT_TRUE(Same(Get(array, {2}), Variant::Null()));

  const Variant empty = VarArrayOf({});
  EXPECT_EQ(SafeArrayHighBound(*empty.VArray, 1), -1);

  // Copies are deep: changing the copy leaves the original alone.
  Variant copy(array);
  Put(copy, {0}, Variant(2));
  EXPECT_TRUE(Same(Get(array, {0}), Variant(1)));
}

}  // namespace
}  // namespace qob
