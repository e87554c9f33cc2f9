#include "rtl/exception_object.h"

#include <cstring>
#include <typeinfo>

namespace qob {

#if defined(__GLIBCXX__)
// libstdc++ keeps the object's address as the exception_ptr's only member and
// its type next to it; the type's upcast is what a catch clause would do.
Exception* ExceptionObjectOf(const std::exception_ptr& AObject) noexcept {
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  if (!AObject) return nullptr;
  void* object;
  std::memcpy(&object, &AObject, sizeof object);
  const std::type_info* thrown = AObject.__cxa_exception_type();
  if (!object || !thrown || !typeid(Exception).__do_catch(thrown, &object, 1)) return nullptr;
  return static_cast<Exception*>(object);
}
#else
// Elsewhere the object is reached as a catch clause reaches it.
Exception* ExceptionObjectOf(const std::exception_ptr& AObject) noexcept {
  if (!AObject) return nullptr;
  try {
    std::rethrow_exception(AObject);
  } catch (Exception& e) {
    return &e;
  } catch (...) {
    return nullptr;
  }
}
#endif

}  // namespace qob
