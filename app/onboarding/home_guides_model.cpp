#include "app/onboarding/home_guides_model.h"

#include <QVariantMap>

#include <algorithm>
#include <utility>

namespace app {
namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

HomeGuidesModel::HomeGuidesModel(HomeGuidesDeps deps) : deps_(std::move(deps)) {
  section_ = homeGuidesSection(deps_.progress, deps_.facts());
}

QVariantList HomeGuidesModel::rows() const {
  QVariantList out;
  for (const HomeGuideRow& row : section_.rows) {
    const GuideTexts texts = guideTexts(row.guide);
    out.append(QVariantMap{{QStringLiteral("guide"), qs(memberName(row.guide))},
                           {QStringLiteral("title"), qs(texts.title)},
                           {QStringLiteral("description"), qs(texts.description)},
                           {QStringLiteral("icon"), QString::fromUcs4(&texts.icon, 1)},
                           {QStringLiteral("art"), qs(texts.art)},
                           {QStringLiteral("status"), qs(guideStatusText(row.status))}});
  }
  return out;
}

void HomeGuidesModel::start(const QString& guide) {
  // Read afresh: a tap may come before a change reached the section.
  refresh();
  const std::optional<DareduzivGuide> chosen = memberByName<DareduzivGuide>(guide.toStdString());
  if (!chosen || !section_.enabled || !deps_.start) return;
  const bool listed = std::any_of(section_.rows.begin(), section_.rows.end(),
                                  [&](const HomeGuideRow& row) { return row.guide == *chosen; });
  if (listed) deps_.start(*chosen);
}

void HomeGuidesModel::refresh() {
  HomeGuidesSection next = homeGuidesSection(deps_.progress, deps_.facts());
  if (next == section_) return;
  section_ = std::move(next);
  emit changed();
}

}  // namespace app
