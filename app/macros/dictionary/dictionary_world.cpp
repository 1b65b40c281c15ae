#include "app/macros/dictionary/dictionary_world.h"

namespace app {

DictionaryWorld::DictionaryWorld(DictionaryWorldDeps deps)
    : cache_(deps.boxes),
      service_(cache_, deps.client, deps.runner, clock_, deps.logging),
      dictionary_(deps.repository, deps.detached, deps.logging),
      enriched_(dictionary_, service_, cache_, deps.detached, deps.logging),
      importEnabled_(deps.auth != nullptr ? std::make_unique<VocabularyImportEnabled>(*deps.auth) : nullptr),
      page_(std::make_unique<PersonalDictionaryPageModel>(DictionaryPageDeps{.dictionary = dictionary_,
                                                                             .enrichments = [this] { return enriched_.enrichments(); },
                                                                             .listenEnrichments =
                                                                                 [this](auto listener) -> std::function<void()> {
                                                                                   const auto id = enriched_.listen(std::move(listener));
                                                                                   return [this, id] { enriched_.unlisten(id); };
                                                                                 },
                                                                             .expanded = expanded_,
                                                                             .reveal = reveal_,
                                                                             .detached = deps.detached,
                                                                             .logging = deps.logging,
                                                                             .importEnabled = importEnabled_.get(),
                                                                             .files = deps.files})) {}

DictionaryWorld::~DictionaryWorld() = default;

}  // namespace app
