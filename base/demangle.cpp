/*
 * Asks the C++ ABI runtime for a type's readable name.
 */
#include "base/demangle.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace base {

std::string demangled_name(const std::type_info& type) {
  int status = 0;
  // The result comes from malloc, so free, not delete, must release it.
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace base
