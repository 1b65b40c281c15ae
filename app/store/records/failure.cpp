#include "app/store/records/failure.h"

namespace app {

void appendValue(std::string& out, const Failure& failure) {
  out += failure.kindName();
  out += "(code: ";
  out += failure.code();
  out += ", message: ";
  out += toUtf8(failure.message());
  out += ')';
}

}  // namespace app
