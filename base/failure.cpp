/*
 * Rethrows a stored exception to read its type and message; describe_failure leaves anything not a
 * std::exception to failure_type.
 */
#include "base/failure.h"

#include <cxxabi.h>

#include <typeinfo>

#include "base/demangle.h"

namespace base {

std::string describe_failure(std::exception_ptr error) {
  if (!error) return "no failure";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // Caught by reference, so typeid names the thrown class, not std::exception.
    return demangled_name(typeid(e)) + ": " + e.what();
  } catch (...) {
    return failure_type(error);
  }
}

std::string failure_type(std::exception_ptr error) {
  if (!error) return "no failure";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return demangled_name(typeid(e));
  } catch (...) {
    // No object is bound here for typeid, so the runtime names the exception being handled: a
    // thrown int gives "int".
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type ? demangled_name(*type) : std::string("unknown failure");
  }
}

std::string failure_message(std::exception_ptr error) {
  if (!error) return "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace base
