#pragma once
// The check page's view model over the run configuration and the run
// controller: the page values (system_check_page_values.h) as properties,
// recomputed on every change of either, and the controls' actions. The
// page keeps no state; a row's expansion is the row's own. The onboarding
// card's parts have a model of their own over the card's health state.
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include "app/core/time/detached_tasks.h"
#include "app/targets/system_check/system_check_page_values.h"

namespace app {

class SystemCheckConfigNotifier;
class SystemCheckController;

class SystemCheckPageModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString suggestedSetup READ suggestedSetup NOTIFY changed)
  // The profile picker: the remote-session choice and the MEDITECH box.
  Q_PROPERTY(bool citrixProfile READ citrixProfile NOTIFY changed)
  Q_PROPERTY(bool meditechProfile READ meditechProfile NOTIFY changed)
  Q_PROPERTY(QString meditechChoiceText READ meditechChoiceText NOTIFY changed)
  Q_PROPERTY(bool meditechControlDetected READ meditechControlDetected NOTIFY changed)
  Q_PROPERTY(bool connectionPassed READ connectionPassed NOTIFY changed)
  Q_PROPERTY(bool fieldGroupsSelected READ fieldGroupsSelected NOTIFY changed)
  Q_PROPERTY(bool connectOnlySelected READ connectOnlySelected NOTIFY changed)
  Q_PROPERTY(bool fullCheckSelected READ fullCheckSelected NOTIFY changed)
  Q_PROPERTY(QString modeLine READ modeLine NOTIFY changed)
  // One {group, label, selected} per field group, in declaration order.
  Q_PROPERTY(QVariantList groupChips READ groupChips NOTIFY changed)
  Q_PROPERTY(bool checkSetupEnabled READ checkSetupEnabled NOTIFY changed)
  Q_PROPERTY(bool checkSetupBusy READ checkSetupBusy NOTIFY changed)
  Q_PROPERTY(bool stepOneComplete READ stepOneComplete NOTIFY changed)
  Q_PROPERTY(bool fieldSectionShown READ fieldSectionShown NOTIFY changed)
  Q_PROPERTY(QString instruction READ instruction NOTIFY changed)
  Q_PROPERTY(bool targetReady READ targetReady NOTIFY changed)
  Q_PROPERTY(QString targetStatus READ targetStatus NOTIFY changed)
  Q_PROPERTY(QString targetDetail READ targetDetail NOTIFY changed)
  Q_PROPERTY(bool continueAnywayShown READ continueAnywayShown NOTIFY changed)
  Q_PROPERTY(bool testDictationEnabled READ testDictationEnabled NOTIFY changed)
  Q_PROPERTY(bool testDictationBusy READ testDictationBusy NOTIFY changed)
  // Empty without one.
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
  Q_PROPERTY(bool resultCardShown READ resultCardShown NOTIFY changed)
  Q_PROPERTY(QString verdictTitle READ verdictTitle NOTIFY changed)
  // "success", "warning", "error" or "neutral".
  Q_PROPERTY(QString verdictTone READ verdictTone NOTIFY changed)
  Q_PROPERTY(QString summary READ summary NOTIFY changed)
  // One {id, title, subtitle, mark, detail, remedy, offersExtension} per
  // visible result.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  // The companion browser extension's store page (a setting); empty: its
  // button is disabled.
  Q_PROPERTY(QUrl extensionStoreUrl READ extensionStoreUrl NOTIFY extensionStoreUrlChanged)

 public:
  SystemCheckPageModel(SystemCheckController& controller, SystemCheckConfigNotifier& config);
  ~SystemCheckPageModel() override;
  SystemCheckPageModel(const SystemCheckPageModel&) = delete;
  SystemCheckPageModel& operator=(const SystemCheckPageModel&) = delete;

  const SystemCheckPageValues& values() const { return values_; }

  QString suggestedSetup() const;
  bool citrixProfile() const;
  bool meditechProfile() const { return values_.meditechProfile; }
  QString meditechChoiceText() const;
  bool meditechControlDetected() const;
  bool connectionPassed() const;
  bool fieldGroupsSelected() const { return values_.fieldGroupsSelected; }
  bool connectOnlySelected() const { return values_.connectOnlySelected; }
  bool fullCheckSelected() const { return values_.fullCheckSelected; }
  QString modeLine() const;
  QVariantList groupChips() const;
  bool checkSetupEnabled() const { return values_.checkSetupEnabled; }
  bool checkSetupBusy() const { return values_.checkSetupBusy; }
  bool stepOneComplete() const { return values_.stepOneComplete; }
  bool fieldSectionShown() const { return values_.fieldSectionShown; }
  QString instruction() const;
  bool targetReady() const { return values_.targetReady; }
  QString targetStatus() const;
  QString targetDetail() const;
  bool continueAnywayShown() const { return values_.continueAnywayShown; }
  bool testDictationEnabled() const { return values_.testDictationEnabled; }
  bool testDictationBusy() const { return values_.testDictationBusy; }
  QString errorMessage() const;
  bool resultCardShown() const { return values_.resultCardShown; }
  QString verdictTitle() const;
  QString verdictTone() const;
  QString summary() const;
  QVariantList rows() const;
  QUrl extensionStoreUrl() const { return extensionStoreUrl_; }
  void setExtensionStoreUrl(const QUrl& url);

  // "Check setup", "Test dictation in my note", "Continue anyway".
  Q_INVOKABLE void checkSetup();
  Q_INVOKABLE void testDictation();
  Q_INVOKABLE void continueAnyway();
  // The picker: "Apps on this computer" (false) or "Citrix remote
  // desktop" (true), and the MEDITECH box; each keeps the other half.
  Q_INVOKABLE void chooseCitrix(bool citrix);
  Q_INVOKABLE void chooseMeditech(bool meditech);
  Q_INVOKABLE void useSuggestedSetup();
  Q_INVOKABLE void selectConnectionOnly();
  Q_INVOKABLE void selectFullCheck();
  // A chip by its group's name ("inject", "caret", ...).
  Q_INVOKABLE void toggleGroup(const QString& group, bool enabled);
  // The report's text on the clipboard, then `resultsCopied`; false and
  // nothing else without a report.
  Q_INVOKABLE bool copyResults();

 signals:
  void changed();
  void extensionStoreUrlChanged();
  // The snackbar's text after a copy.
  void resultsCopied(const QString& message);

 private:
  void refresh();

  SystemCheckController& controller_;
  SystemCheckConfigNotifier& config_;
  SystemCheckPageValues values_;
  QUrl extensionStoreUrl_;
  DetachedTasks tasks_;
};

// The onboarding card's title-row badge and status headers for the health
// state its owner gives.
class SystemCheckCardModel : public QObject {
  Q_OBJECT
  // "2 issues", or empty: no badge.
  Q_PROPERTY(QString badge READ badge NOTIFY changed)
  // One {kind, title, line} per header.
  Q_PROPERTY(QVariantList headers READ headers NOTIFY changed)

 public:
  explicit SystemCheckCardModel(QObject* parent = nullptr);

  // `duplicateText`: the duplicate-trigger groups' text, empty: none;
  // `checkedLine`: when the last check finished, as the healthy line.
  void setHealth(const OnboardingHealthState& health, const std::string& duplicateText = {},
                 const std::string& checkedLine = {});
  QString badge() const;
  QVariantList headers() const;

 signals:
  void changed();

 private:
  SystemCheckCardParts parts_;
};

}  // namespace app
