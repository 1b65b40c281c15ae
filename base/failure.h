#pragma once
// A readable description of a failure for log lines and standard error:
// "<demangled type>: <message>" for a std::exception, the type alone for
// anything else.
#include <exception>
#include <string>

namespace base {

std::string describe_failure(std::exception_ptr error);

}  // namespace base
