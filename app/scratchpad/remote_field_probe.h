#pragma once
// Whether the field that has the keyboard inside a remote session ends in
// text, learnt by keys and the clipboard alone (the application behind the
// remote window cannot be read): from the field's end, Shift+Left over two
// characters and a copy, then over one; a second copy that arrives and
// differs shows text at the end. A first copy of 65 characters or more is
// no field's last two characters and counts as none. The user's clipboard
// text is written back on every path, also when an error passes.
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/store/db/app_logger.h"
#include "app/store/records/text.h"

namespace app {

struct RemoteFieldProbeOps {
  // One press, or `count` presses in one batch; false when refused.
  std::function<QCoro::Task<bool>(int key, bool ctrl, bool shift, int count)> sendKey;
  // The clipboard's plain text (none when empty) and its replacement,
  // each already inside the clipboard retry; they may throw.
  std::function<QCoro::Task<std::optional<Text>>()> readClipboard;
  std::function<QCoro::Task<>(Text)> writeClipboard;
  std::function<QCoro::Task<>(std::chrono::milliseconds)> delay;
};

class RemoteFieldProbe {
 public:
  static constexpr std::chrono::milliseconds kPoll{80};
  static constexpr std::chrono::milliseconds kSettle{100};
  // A tail copy this long or longer is not the field's last characters.
  static constexpr std::size_t kTailLimit = 65;
  static constexpr int kEnd = 35;
  static constexpr int kLeft = 37;
  static constexpr int kC = 67;

  RemoteFieldProbe(RemoteFieldProbeOps ops, AppLogger& logger);

  // False, logged, when the probe throws.
  QCoro::Task<bool> probe(std::function<bool()> live, std::chrono::milliseconds limit);
  QCoro::Task<bool> run(std::function<bool()> live, std::chrono::milliseconds limit);
  QCoro::Task<bool> detectTextAtEnd(std::function<bool()> live, std::chrono::milliseconds limit);
  // The first non-empty clipboard text other than `previous` after a
  // Shift+Left over `count` characters and a copy; none otherwise.
  QCoro::Task<std::optional<Text>> copyTail(int count, std::chrono::milliseconds limit, std::optional<Text> previous,
                                            std::function<bool()> live);

 private:
  RemoteFieldProbeOps ops_;
  TaggedLogger log_;
};

}  // namespace app
