#pragma once
// The commit boundary detector as the command-hint configuration writes it:
// the user's command first words and multi-word starter phrases, the command
// hold, and the detector's prefix matcher. The boundary decisions themselves
// live with the detector's implementation.
#include <cstdint>
#include <set>
#include <string>

#include "base/json_fwd.h"

namespace corvane {

namespace commands {
class CommandPrefixMatcher;
}

class CommitBoundaryDetector {
 public:
  virtual ~CommitBoundaryDetector() = default;

  // A JSON list gives the set of its text items, trimmed and lower-cased,
  // empty results dropped; any other value gives the empty set. UTF-8.
  static std::set<std::string> normalize_command_first_words(const base::Json& value);

  // A JSON list gives the set of its text items, trimmed, lower-cased and
  // with each run of whitespace made one space, keeping only those that then
  // hold a space (single words belong to the first-word path); any other
  // value gives the empty set.
  static std::set<std::string> normalize_command_starter_phrases(const base::Json& value);

  // A pending buffer whose last word (lower-cased) is one of these stamps the
  // command-starter time, which starts the command hold.
  virtual const std::set<std::string>& command_first_words() const = 0;
  virtual void set_command_first_words(std::set<std::string> words) = 0;

  // Writing the phrases marks them as configured by the client, after which
  // the built-in seeding no longer replaces them.
  virtual const std::set<std::string>& command_starter_phrases() const = 0;
  virtual void set_command_starter_phrases(std::set<std::string> phrases) = 0;

  // The command hold in milliseconds.
  virtual std::int64_t command_hold_ms() const = 0;
  virtual void set_command_hold_ms(std::int64_t hold_ms) = 0;

  virtual commands::CommandPrefixMatcher& command_prefix_matcher() = 0;
};

}  // namespace corvane
