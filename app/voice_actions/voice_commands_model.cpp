#include "app/voice_actions/voice_commands_model.h"

#include <QVariantMap>

#include "app/voice_actions/voice_command_catalogue.h"

namespace app {

namespace {

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QVariantMap categoryMap(const VoiceCommandCategory& category) {
  return QVariantMap{{QStringLiteral("id"), fromView(category.id)},
                     {QStringLiteral("title"), fromView(category.title)},
                     {QStringLiteral("icon"), QString(QChar(category.icon))}};
}

}  // namespace

VoiceCommandsModel::VoiceCommandsModel(QObject* parent) : QObject(parent) {}

void VoiceCommandsModel::setQuery(const QString& query) {
  if (query_ == query) return;
  query_ = query;
  emit queryChanged();
}

QVariantList VoiceCommandsModel::categories() const {
  QVariantList out;
  for (const VoiceCommandCategory& category : voiceCommandCatalogue()) out.append(categoryMap(category));
  return out;
}

QVariantList VoiceCommandsModel::sections() const {
  QVariantList out;
  for (const VoiceCommandSection& section : filterVoiceCommands(query_)) {
    QVariantMap map = categoryMap(voiceCommandCatalogue()[static_cast<std::size_t>(section.category)]);
    map.insert(QStringLiteral("countLabel"), voiceCommandCountLabel(static_cast<int>(section.commands.size())));
    QVariantList commands;
    for (const VoiceCommandInfo& command : section.commands) {
      commands.append(QVariantMap{{QStringLiteral("phrase"), fromView(command.phrase)},
                                  {QStringLiteral("description"), fromView(command.description)}});
    }
    map.insert(QStringLiteral("commands"), commands);
    out.append(map);
  }
  return out;
}

bool VoiceCommandsModel::hasResults() const { return !filterVoiceCommands(query_).empty(); }

QString VoiceCommandsModel::noResultsText() const { return voiceCommandNoResultsText(query_); }

int VoiceCommandsModel::selectCategory(const QString& id) {
  if (selected_ != id) {
    selected_ = id;
    emit selectionChanged();
  }
  const auto sections = filterVoiceCommands(query_);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (fromView(voiceCommandCatalogue()[static_cast<std::size_t>(sections[i].category)].id) == id) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace app
