#pragma once
// What a reader of a wire form gives: the record, or a decoding failure that
// names the message type and the key (never the value, which may be
// dictated text). A record may come with one warning about input that was
// dropped on the way.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace app {

struct DecodeFailure {
  // The message type ("inject.commit", "session.stats") and the key whose
  // value has the wrong kind; the key is empty for a failure of the whole.
  std::string type;
  std::string key;
  // What went wrong, e.g. "is not an integer".
  std::string problem;

  // "inject.commit: \"char_count\" is not an integer".
  std::string message() const {
    if (key.empty()) return type + ": " + problem;
    return type + ": \"" + key + "\" " + problem;
  }
  // The problem as seen from the object that holds this one: "holds
  // \"device_id\", which is not a text".
  std::string nestedProblem() const {
    if (key.empty()) return problem;
    return "holds \"" + key + "\", which " + problem;
  }
};

template <class T>
class Decoded {
 public:
  Decoded(T value, std::optional<std::string> warning = std::nullopt)
      : outcome_(std::move(value)), warning_(std::move(warning)) {}
  Decoded(DecodeFailure failure) : outcome_(std::move(failure)) {}

  bool ok() const { return std::holds_alternative<T>(outcome_); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<T>(outcome_); }
  T&& value() && { return std::get<T>(std::move(outcome_)); }
  const DecodeFailure& failure() const { return std::get<DecodeFailure>(outcome_); }
  const std::optional<std::string>& warning() const { return warning_; }

 private:
  std::variant<T, DecodeFailure> outcome_;
  std::optional<std::string> warning_;
};

}  // namespace app
