#include "corvane/session/engine_keyterms.h"

#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/session/engine_impl.h"
#include "corvane/stt/stt_client.h"

namespace corvane {

using engine_detail::logger;

std::vector<std::string> cleaned_macro_phrases(const std::vector<std::string>& phrases) {
  std::vector<std::string> cleaned;
  for (const std::string& phrase : phrases) {
    const std::u32string text(base::unicode::strip(base::utf8_to_u32(phrase)));
    if (!text.empty()) cleaned.push_back(base::u32_to_utf8(text));
  }
  return cleaned;
}

void push_keyterms(SttClient& client, const std::vector<std::string>& command_keyterms,
                   const std::vector<std::string>& macro_keyterms) {
  // The proxy caps the provider's prompt and keeps the voice commands ahead
  // of the other terms, so they travel apart.
  client.set_voice_commands(command_keyterms);
  client.set_keyterms(macro_keyterms);
}

std::vector<SttClient*> stt_clients_for_config(SttClient& client) {
  const std::vector<std::shared_ptr<SttClient>> children = client.children();
  if (children.empty()) return {&client};
  std::vector<SttClient*> out;
  for (const std::shared_ptr<SttClient>& child : children) out.push_back(child.get());
  return out;
}

void push_engine_keyterms(Corvane::Impl& impl, SttClient& client) {
  std::vector<std::string> commands;
  for (const std::u32string& phrase : impl.text.command_processor->registry().get_keyterm_phrases()) {
    commands.push_back(base::u32_to_utf8(phrase));
  }
  for (SttClient* target : stt_clients_for_config(client)) {
    push_keyterms(*target, commands, impl.recognition.macro_keyterms);
  }
}

void configure_macro_phrases(Corvane::Impl& impl, const std::vector<std::string>& phrases) {
  std::vector<std::string> cleaned = cleaned_macro_phrases(phrases);
  if (cleaned == impl.recognition.macro_keyterms) return;
  impl.recognition.macro_keyterms = std::move(cleaned);
  if (impl.recognition.stt_client) push_engine_keyterms(impl, *impl.recognition.stt_client);
  logger().info("Keyterms rebuilt with {} macro audio trigger(s)", impl.recognition.macro_keyterms.size());
}

}  // namespace corvane
