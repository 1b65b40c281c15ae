#include "corvane/session/engine_keyterms.h"

#include "base/json.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/session/engine_commit.h"
#include "corvane/session/engine_commit_profile.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_pre_inject.h"
#include "corvane/session/engine_sync_context.h"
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

namespace {

std::vector<std::string> command_keyterms(const Corvane::Impl& impl) {
  std::vector<std::string> commands;
  for (const std::u32string& phrase : impl.text.command_processor->registry().get_keyterm_phrases()) {
    commands.push_back(base::u32_to_utf8(phrase));
  }
  return commands;
}

}  // namespace

void push_engine_keyterms(Corvane::Impl& impl, SttClient& client) {
  const std::vector<std::string> commands = command_keyterms(impl);
  for (SttClient* target : stt_clients_for_config(client)) {
    push_keyterms(*target, commands, impl.recognition.macro_keyterms);
  }
}

void configure_stt_client(Corvane::Impl& impl, SttClient& client) {
  const commands::CommandRegistry& registry = impl.text.command_processor->registry();
  const std::vector<std::string> commands = command_keyterms(impl);
  for (SttClient* target : stt_clients_for_config(client)) {
    target->set_command_phrases(registry.get_multi_word_phrases());
    target->set_parameterized_starters(registry.get_holdback_starter_phrases());
    target->set_newline_command_phrases(registry.get_newline_command_phrases());
    target->set_dedup_command_vocab(registry.get_model_formatted_trigger_phrases());
    // Every client takes the voice commands apart, so the single merged
    // list of a client without them is never built.
    push_keyterms(*target, commands, impl.recognition.macro_keyterms);
    target->set_engine_config_listener(
        [&impl](const base::Json& config) { apply_remote_stt_engine_config(impl, config); });
    target->set_session_config_listener(
        [&impl](const SttSessionConfig& config) { apply_server_session_config(impl, config); });
    target->set_sync_caret_conversation_context(true);
    target->set_document_context_payload([&impl] { return build_sync_document_context_payload(impl); });
    // Without a proxy client the proxy is not asked to spellcheck finals.
    if (impl.services.vestrel_llm) {
      target->set_commit_spellcheck(
          [&impl]() -> std::optional<base::Json> { return commit_spellcheck_config(impl); });
    }
  }
}

base::Json commit_spellcheck_config(const Corvane::Impl& impl) {
  std::vector<std::string> terms;
  if (impl.commit_side) terms = impl.commit_side->spellcheck().protected_terms();
  return base::Json{{"protected_terms", terms}};
}

void configure_macro_phrases(Corvane::Impl& impl, const std::vector<std::string>& phrases) {
  std::vector<std::string> cleaned = cleaned_macro_phrases(phrases);
  if (cleaned == impl.recognition.macro_keyterms) return;
  impl.recognition.macro_keyterms = std::move(cleaned);
  publish_pre_inject_commands(impl);
  if (impl.recognition.stt_client) push_engine_keyterms(impl, *impl.recognition.stt_client);
  logger().info("Keyterms rebuilt with {} macro audio trigger(s)", impl.recognition.macro_keyterms.size());
}

}  // namespace corvane
