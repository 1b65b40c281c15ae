#include "app/hotkeys/audio/microphone_chooser.h"

#include <exception>
#include <string>
#include <utility>

#include "app/injection/datasources/local_text_datasource.h"
#include "base/failure.h"

namespace app {

QCoro::Task<Outcome<std::optional<LocalInputDevice>>> chooseMicrophone(LocalTextDatasource& datasource,
                                                                       std::vector<LocalInputDevice> devices) {
  std::string error;
  try {
    auto choosing = datasource.chooseInitialMicrophone(std::move(devices));
    co_return co_await choosing;
  } catch (...) {
    error = base::failure_message(std::current_exception());
  }
  co_return makeFailure<AudioFailure>("Could not choose a microphone: " + error);
}

}  // namespace app
