// The macro list's retry: loading first, then the fetched list, or the
// failure the fetch returned or raised; a failed list recovers on retry.
#include "app/macros/macro_view_model.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/registration/pending_services.h"
#include "app/tests/core/fakes/manual_gate.h"

namespace app::test {
namespace {

// Checks the states a view model publishes during a refresh, using a repository that waits at a
// gate before it answers. While the gate is shut the loading state can be seen; opening it resumes
// the fetch at once, so the tests need no event loop. Both tests compare states as the short texts
// that describe() makes.
enum class Answer { list, failure, raise };

// A repository that answers as scripted once its gate opens.
class ScriptedMacros final : public MacroRepository {
 public:
  // The call is counted before the wait and the answer read after it, so a test may still change
  // the answer while the gate is shut.
  QCoro::Task<Outcome<std::vector<Macro>>> fetchMacros() override {
    ++fetches;
    co_await gate.wait();
    if (answer == Answer::raise) throw std::runtime_error("socket closed");
    if (answer == Answer::failure) co_return makeFailure<NetworkFailure>("offline");
    co_return std::vector<Macro>{Macro({.name = U"Normal exam"}), Macro({.name = U"Plan"})};
  }
  ManualGate gate;
  Answer answer = Answer::list;
  int fetches = 0;
};

// Loading is tested first and failure second, so a list left beside either one cannot pass for a
// plain result.
std::string describe(const MacroListValue& v) {
  if (v.loading) return v.macros || v.failure ? "loading with data" : "loading";
  if (v.failure) return std::string(v.failure->kindName()) + ": " + toUtf8(v.failure->message());
  return v.macros ? std::to_string(v.macros->size()) + " macros" : "nothing";
}

TEST(MacroViewModel, RefreshShowsLoadingThenWhatTheFetchGave) {
  const struct {
    Answer answer;
    const char* shown;
  } rows[] = {
      {Answer::list, "2 macros"},
      {Answer::failure, "NetworkFailure: offline"},
      {Answer::raise, "UnknownFailure: socket closed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown);
    ScriptedMacros repository;
    repository.answer = row.answer;
    MacroViewModel vm{repository};
    std::vector<std::string> seen;
    vm.listen([&] { seen.push_back(describe(vm.macros())); });
    QCoro::Task<> refreshing = vm.refresh();
    EXPECT_EQ(seen, std::vector<std::string>{"loading"});
    repository.gate.open();
    // Exactly two changes are heard. A raised exception arrives as an UnknownFailure carrying its
    // text, so it does not escape the refresh.
    EXPECT_EQ(seen, (std::vector<std::string>{"loading", row.shown}));
    EXPECT_EQ(repository.fetches, 1);
  }
}

TEST(MacroViewModel, AFailedListComesBackOnRetry) {
  ScriptedMacros repository;
  repository.gate.open();
  repository.answer = Answer::failure;
  MacroViewModel vm{repository};
  QCoro::Task<> first = vm.refresh();
  EXPECT_EQ(describe(vm.macros()), "NetworkFailure: offline");
  repository.answer = Answer::list;
  QCoro::Task<> retry = vm.refresh();
  // This text also proves that the earlier failure was cleared, since describe() would have
  // reported it first.
  EXPECT_EQ(describe(vm.macros()), "2 macros");
  EXPECT_EQ((*vm.macros().macros)[1]->name, U"Plan");
}

}  // namespace
}  // namespace app::test
