// TObject and class records: the root of every host class that scripts may see.
#pragma once

#include <cstddef>
#include <string_view>

namespace qob {

class TObject;
struct TClassRecord;
using TClass = const TClassRecord*;

// One static record per class: its name, its parent, for classes that can
// be created without arguments a virtual constructor, and the size of its
// instances (a function: where the record is declared, its class is not
// complete yet).
struct TClassRecord {
  std::u16string_view Name;
  TClass Parent;
  TObject* (*Create)();
  std::size_t (*SizeOf)() noexcept;

  std::size_t InstanceSize() const noexcept { return SizeOf(); }

  bool InheritsFrom(TClass ancestor) const noexcept {
    for (TClass c = this; c; c = c->Parent)
      if (c == ancestor) return true;
    return false;
  }
};

// The virtual constructor of a class with a default constructor.
template <class T>
TObject* CreateInstance() {
  return new T();
}

template <class T>
std::size_t InstanceSizeOf() noexcept {
  return sizeof(T);
}

// Declares the class record of `Name` (a direct descendant of `Parent`).
// clang-format off
#define QOB_CLASS_RECORD(Name, Parent, Creator)                                        \
 public:                                                                               \
  static inline const ::qob::TClassRecord ClassRecord{u## #Name, &Parent::ClassRecord, \
                                                      Creator,                         \
                                                      &::qob::InstanceSizeOf<Name>};   \
  static ::qob::TClass StaticClass() noexcept { return &ClassRecord; }                 \
  ::qob::TClass ClassType() const noexcept override { return &ClassRecord; }           \
                                                                                       \
 private:
// clang-format on

#define QOB_CLASS(Name, Parent) QOB_CLASS_RECORD(Name, Parent, nullptr)
// For classes with a default constructor: the record can create instances.
#define QOB_CREATABLE_CLASS(Name, Parent) \
  QOB_CLASS_RECORD(Name, Parent, &::qob::CreateInstance<Name>)

class TObject {
 public:
  static inline const TClassRecord ClassRecord{u"TObject", nullptr, &CreateInstance<TObject>,
                                               &InstanceSizeOf<TObject>};
  static TClass StaticClass() noexcept { return &ClassRecord; }

  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  // Tells the release hook (the wrapper registry) before the object goes.
  virtual ~TObject();

  virtual TClass ClassType() const noexcept { return &ClassRecord; }
  std::u16string_view ClassName() const noexcept { return ClassType()->Name; }
  bool InheritsFrom(TClass ancestor) const noexcept { return ClassType()->InheritsFrom(ancestor); }
  template <class T>
  bool Is() const noexcept {
    return InheritsFrom(T::StaticClass());
  }
};

// Called with every TObject that is being destroyed, before its memory is
// reused. One hook per process; nullptr removes it.
using TObjectReleaseHook = void (*)(TObject* object);
void SetObjectReleaseHook(TObjectReleaseHook hook) noexcept;
// Tells the hook now, before the object's destructor runs to its end: for
// classes whose destruction starts with work that scripts must not reach
// into. The destructor tells it again, which finds nothing more to do.
void NotifyObjectRelease(TObject* object) noexcept;

}  // namespace qob
