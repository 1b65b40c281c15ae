#pragma once
// A type's name as written in the source ("std::out_of_range"), for log
// lines and reports.
#include <string>
#include <typeinfo>

namespace base {

// The demangled name; the compiler's own name when it cannot be demangled.
std::string demangled_name(const std::type_info& type);

}  // namespace base
