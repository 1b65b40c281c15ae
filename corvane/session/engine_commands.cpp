/*
 * Applies the session's command settings and proxy token to components that are already running. A
 * changed colon policy or demo setting yields a whole new registry, which is handed to the
 * processor, compiled on the worker pool and used to reseed the boundary detector before the token
 * intake rereads its words. Changes to the registry or the literal mode end with a fresh
 * pre-inject command snapshot, so that step has to follow the others.
 */
#include "corvane/session/engine_commands.h"

#include <memory>
#include <utility>

#include "corvane/commands/definitions.h"
#include "corvane/intake/boundary_vocabulary.h"
#include "corvane/postedit/llm_proxy_client.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_pre_inject.h"
#include "corvane/session/engine_tokens.h"

namespace corvane {

using engine_detail::logger;

std::shared_ptr<const commands::CommandRegistry> session_command_registry(ColonCommandMode mode,
                                                                          bool cerner_section_demo) {
  // The app carries these phrases out itself: they stay literal and go
  // into a commit of their own.
  commands::RegistryOptions options;
  options.colon_mode = mode;
  // assign() replaces whatever the default options hold, while the demo phrases below are
  // appended, so the scratchpad phrases stay first.
  options.client_owned_triggers.assign(commands::SCRATCHPAD_CLIENT_TRIGGERS.begin(),
                                       commands::SCRATCHPAD_CLIENT_TRIGGERS.end());
  if (cerner_section_demo) {
    options.client_owned_triggers.insert(options.client_owned_triggers.end(),
                                         commands::CERNER_SECTION_DEMO_TRIGGERS.begin(),
                                         commands::CERNER_SECTION_DEMO_TRIGGERS.end());
  }
  return std::make_shared<const commands::CommandRegistry>(std::move(options));
}

void prepare_registry_off_loop(Corvane::Impl& impl, std::shared_ptr<const commands::CommandRegistry> registry) {
  // The job owns a share of the registry, so a later replacement cannot destroy it while its
  // patterns are being compiled.
  boost::asio::post(impl.blocking_pool, [registry = std::move(registry)] { registry->prepare(); });
}

void replace_colon_command_mode(Corvane::Impl& impl, ColonCommandMode mode, bool cerner_section_demo) {
  EngineTextSide& text = impl.text;
  if (mode == text.colon_command_mode && cerner_section_demo == text.cerner_section_demo) return;

  // Built before any setting is touched: if this throws, the old registry and both stored settings
  // stay as they were.
  std::shared_ptr<const commands::CommandRegistry> registry = session_command_registry(mode, cerner_section_demo);
  text.cerner_section_demo = cerner_section_demo;
  text.command_processor->replace_registry(registry);
  prepare_registry_off_loop(impl, registry);
  seed_from_registry(*text.boundary_detector, *registry, text.list_gate->predicate());
  // The structural phrases and the first-word sets the intake reads.
  impl.token_path->refresh_command_words();
  text.colon_command_mode = mode;
  publish_pre_inject_commands(impl);
  logger().info("Colon command mode configured (mode={})", wire_value(mode));
}

void set_literal_transcript(Corvane::Impl& impl, bool enabled) {
  impl.text.literal_transcript = enabled;
  // The two flags are opposites: literal mode on means the processor is off. The registry itself
  // stays in place, so switching back needs no rebuild.
  impl.text.command_processor->set_enabled(!enabled);
  publish_pre_inject_commands(impl);
  logger().info("Literal transcript mode {} mid-session \u2014 voice-command replacements {}", enabled ? "ON" : "OFF",
                enabled ? "disabled" : "enabled");
}

void update_auth_token(Corvane::Impl& impl, const base::Secret& token) {
  impl.recognition.vestrel_auth_token = token;
  if (impl.recognition.stt_client) impl.recognition.stt_client->set_auth_token(token);
  LlmProxyClient* const llm = impl.services.vestrel_llm.get();
  if (llm) llm->set_auth_token(token);
  // The log line carries the token's state and not its value: an empty token without a
  // language-model client gives "Vestrel auth token cleared for STT".
  logger().info("Vestrel auth token {} for STT{}", token.empty() ? "cleared" : "refreshed", llm ? " + LLM proxy" : "");
}

}  // namespace corvane
