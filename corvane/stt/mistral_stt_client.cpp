/*
 * Fits the shared recognition client to Mistral by supplying the default endpoint path, turning
 * the base configuration frame into the Mistral one and reading text deltas as appended text.
 */
#include "corvane/stt/mistral_stt_client.h"

#include "base/json.h"
#include "corvane/stt/proxy_endpoint.h"
#include "corvane/stt/stt_protocol.h"

namespace corvane {

MistralSttClient::MistralSttClient(SttClientConfig config, SttClientServices services, SttReconnectSettings settings)
    : BaseSttClient(std::move(config), STT_DEFAULT_ENDPOINT_PATH, std::move(services), settings) {}

base::Json MistralSttClient::build_config_frame() const {
  return mistral_config_frame(config_frame_base());
}

TextDeltaReading MistralSttClient::read_text_delta(const base::Json& frame) {
  return read_appended_text_delta(frame);
}

}  // namespace corvane
