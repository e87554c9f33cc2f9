// Value built-ins: a value's type code and name, the type tests, objects
// by programmatic identifier, and event handlers of script procedures.
#include <cassert>
#include <string>

#include "ole/ole_registry.h"
#include "ole/variant_convert.h"
#include "ole/variant_support.h"
#include "rtl/datetime.h"
#include "rtl/numconv.h"
#include "vb/vb_builtins.h"

namespace qob::vb_builtins {

namespace {

// The builtin VarType's class hides the runtime's type-code type here.
using TTypeCode = qob::TVarType;

// The type code of a value, references read through, without the
// by-reference flag.
TTypeCode TypeCode(const Variant& AValue) {
  return static_cast<TTypeCode>(AValue.Deref().Type() & ~varByRef);
}

// The name of a scalar type code. Decimal, which the runtime carries as a
// number of its own, is named as such rather than Unknown.
std::u16string_view ScalarTypeName(TTypeCode AType) {
  switch (AType) {
    case varEmpty:
      return u"Empty";
    case varNull:
      return u"Null";
    case varSmallint:
      return u"SmallInt";
    case varInteger:
      return u"Integer";
    case varSingle:
      return u"Single";
    case varDouble:
      return u"Double";
    case varCurrency:
      return u"Currency";
    case varDate:
      return u"Date";
    case varOleStr:
      return u"String";
    case varDispatch:
      return u"Object";
    case varError:
      return u"Error";
    case varBoolean:
      return u"Boolean";
    case varVariant:
      return u"Variant";
    case varUnknown:
      return u"DataObject";
    case varDecimal:
      return u"Decimal";
    case varShortInt:
      return u"ShortInt";
    case varByte:
      return u"Byte";
    case varWord:
      return u"Word";
    case varLongWord:
      return u"LongWord";
    case varInt64:
      return u"Int64";
    case kVarUInt64:
      return u"UInt64";
    default:
      return u"Unknown";
  }
}

}  // namespace

void TVarType::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant(int32_t{TypeCode(AArgs[0])});
}

void TTypeName::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const Variant& value = Arg(AArgs, 0);
  const TTypeCode type = TypeCode(value);
  if (type & varArray) {
    AResult = Variant(WideString(std::u16string(ScalarTypeName(type & varTypeMask)) + u"()"));
  } else if (value.Type() == varDispatch && value.VDispatch == nullptr) {
    AResult = Variant(u"Nothing");
  } else {
    AResult = Variant(ScalarTypeName(type));
  }
}

void TIsArray::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant((TypeCode(AArgs[0]) & varArray) != 0);
}

// A string is a date when CDate would read it as one.
void TIsDate::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const Variant& value = Arg(AArgs, 0);
  bool isDate = value.Type() == varDate;
  if (value.IsString()) {
    TDateTime date = 0;
    isDate = TryStrToDateTime(value.StringView(), date) && date >= variant_detail::kMinDate &&
             date < variant_detail::kMaxDateExclusive;
  }
  AResult = Variant(isDate);
}

void TIsEmpty::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant(Arg(AArgs, 0).IsEmpty());
}

void TIsNull::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant(Arg(AArgs, 0).IsNull());
}

// Numbers of every kind count (Decimal too), and strings that read as one;
// a Date does not.
void TIsNumeric::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const Variant& value = Arg(AArgs, 0);
  bool numeric = false;
  switch (TypeCode(value)) {
    case varEmpty:
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varError:
    case varBoolean:
    case varDecimal:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case kVarUInt64:
      numeric = true;
      break;
    case varOleStr: {
      double number = 0;
      numeric = TryStrToFloat(value.StringView(), number);
      break;
    }
    default:
      break;
  }
  AResult = Variant(numeric);
}

void TIsObject::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant(TypeCode(AArgs[0]) == varDispatch);
}

void TCreateObject::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const ComPtr<IDispatch> object = CreateOleObject(VarToStr(Arg(AArgs, 0)).view());
  AResult = Variant(object.get());
}

void TGetObject::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const ComPtr<IDispatch> object = GetActiveOleObject(VarToStr(Arg(AArgs, 0)).view());
  AResult = Variant(object.get());
}

// The calling machine makes the handler; nothing is kept between calls.
void TGetRef::DoExecute(TQOBVMBase* AVM, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  assert(AVM != nullptr);
  const WideString name = VarToStr(Arg(AArgs, 0));
  AVM->MakeEventHandler(name, AResult);
}

}  // namespace qob::vb_builtins
