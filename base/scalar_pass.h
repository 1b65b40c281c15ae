#pragma once
// A stretch of work on one thread over texts that hold only Unicode scalar
// values: while it is open, the base::Regex calls of that thread take their
// subjects as valid and skip their own check of them (see base/regex.h). It
// opens only when every text it is given passes that check.
//
// It is for a pass that rewrites a few texts through many patterns, where a
// subject changes only by the pass's own rewrites: every subject matched
// inside it must be built from those texts, from literals, or from text
// decoded by base/utf (which holds only scalar values). Debug builds still
// check each subject and stop at one that breaks the promise. Passes nest;
// a nested pass over a text that fails the check closes the passes around
// it until it ends, so its subjects are checked again.
#include <initializer_list>
#include <string_view>

namespace base {

class ScalarPass {
 public:
  explicit ScalarPass(std::initializer_list<std::u32string_view> texts);
  ~ScalarPass();
  ScalarPass(const ScalarPass&) = delete;
  ScalarPass& operator=(const ScalarPass&) = delete;
  bool open() const { return open_; }

 private:
  bool open_ = false;
  // The open passes this one suspended (it opened over a failing text).
  int suspended_ = 0;
};

}  // namespace base
