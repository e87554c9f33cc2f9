// Raising without throwing: run-time errors that the dispatch loop hands to
// a handler of its own activation travel as std::exception_ptr, and the
// handler entry needs the Exception inside one without rethrowing it.
#pragma once

#include <exception>
#include <utility>

#include "rtl/exceptions.h"

namespace qob {

// The Exception an exception_ptr holds; nil when it holds something else.
Exception* ExceptionObjectOf(const std::exception_ptr& AObject) noexcept;

// A new exception object of class E, made without throwing it.
template <class E, class... TArgs>
std::exception_ptr MakeExceptionObject(TArgs&&... AArgs) {
  return std::make_exception_ptr(E(std::forward<TArgs>(AArgs)...));
}

}  // namespace qob
