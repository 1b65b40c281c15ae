#pragma once
// The failure side of the module's two-sided results: a category code fixed
// per kind of failure and a message for the user. The kinds derive from it.
// Failures have no value equality; a record that holds one holds it as an
// identity field (Shared<Failure>).
#include <string>
#include <string_view>

#include "app/store/records/text.h"

namespace app {

class Failure {
 public:
  explicit Failure(Text message) : message_(std::move(message)) {}
  virtual ~Failure() = default;

  // The kind's name, e.g. "NetworkFailure".
  virtual std::string_view kindName() const = 0;
  // The category code, e.g. "network".
  virtual std::string_view code() const = 0;
  const Text& message() const { return message_; }

 private:
  Text message_;
};

// "NetworkFailure(code: network, message: ...)".
void appendValue(std::string& out, const Failure& failure);

}  // namespace app
