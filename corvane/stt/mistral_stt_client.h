#pragma once
// The recognition client for Mistral's real-time transcription behind the
// proxy: its text_delta frames carry append-only text, so every token is a
// plain non-final append and no frame ends a turn.
#include <string>

#include "corvane/stt/base_stt_client.h"

namespace corvane {

class MistralSttClient final : public BaseSttClient {
 public:
  explicit MistralSttClient(SttClientConfig config, SttClientServices services = {},
                            SttReconnectSettings settings = {});

  std::string_view class_name() const override { return "MistralSttClient"; }

 protected:
  base::Json build_config_frame() const override;
  TextDeltaReading read_text_delta(const base::Json& frame) override;
};

}  // namespace corvane
