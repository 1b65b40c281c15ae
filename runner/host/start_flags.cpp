#include "runner/host/start_flags.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>

namespace runner {

StartFlags readStartFlags(const std::vector<std::string>& arguments) {
  auto has = [&](std::string_view flag) { return std::find(arguments.begin(), arguments.end(), flag) != arguments.end(); };
  return StartFlags{!has("--background"), !has("--show-inactive")};
}

bool isValidUtf8(std::string_view text) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  [[maybe_unused]] QString decoded = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  return !decoder.hasError();
}

std::vector<std::string> ReadCommandLineArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i] == nullptr ? std::string() : std::string(argv[i]);
    arguments.push_back(isValidUtf8(argument) ? std::move(argument) : std::string());
  }
  return arguments;
}

}  // namespace runner
