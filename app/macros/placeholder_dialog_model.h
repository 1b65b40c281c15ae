#pragma once
// The placeholder dialog of the macro editor as its screen sees it: the
// working state of one placeholder definition (options, default, the
// option being typed), Save while it can be saved, Cancel, and Delete,
// which exists only when a definition already in the text is edited. The
// dialog ends once: the result is then read by whoever opened it (none
// when it was cancelled).
#include <cstdint>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/macros/placeholder_dialog_state.h"

namespace app {

struct PlaceholderDialogResult {
  std::optional<PlaceholderDetails> details{};
  bool removed = false;
};

class PlaceholderDialogModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString typeName READ typeName CONSTANT)
  Q_PROPERTY(bool editing READ editing CONSTANT)
  Q_PROPERTY(bool canDelete READ canDelete CONSTANT)
  Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
  Q_PROPERTY(QStringList options READ options NOTIFY changed)
  Q_PROPERTY(QString defaultValue READ defaultValue WRITE setDefaultValue NOTIFY changed)
  Q_PROPERTY(QString optionText READ optionText WRITE setOptionText NOTIFY changed)
  Q_PROPERTY(bool finished READ finished NOTIFY ended)

 public:
  // `existing` is the definition being edited; `initialDefault` pre-fills a
  // new one.
  PlaceholderDialogModel(PlaceholderType type, std::optional<PlaceholderDetails> existing,
                         std::optional<QString> initialDefault, std::int64_t nowMs, QObject* parent = nullptr);

  QString typeName() const;
  bool editing() const { return state_.editing(); }
  bool canDelete() const { return state_.editing(); }
  bool canSave() const { return state_.canSave(); }
  QStringList options() const { return state_.options(); }
  QString defaultValue() const { return state_.defaultField; }
  void setDefaultValue(const QString& value);
  QString optionText() const { return state_.optionField; }
  void setOptionText(const QString& value);
  bool finished() const { return finished_; }

  Q_INVOKABLE bool addOption();
  Q_INVOKABLE void removeOption(int index);
  // An empty option clears the default.
  Q_INVOKABLE void chooseDefault(const QString& option);
  // Each ends the dialog; Save only while it can be saved, Delete only
  // while editing. A second ending does nothing.
  Q_INVOKABLE void save();
  Q_INVOKABLE void cancel();
  Q_INVOKABLE void remove();

  // None before the end and after Cancel.
  const std::optional<PlaceholderDialogResult>& result() const { return result_; }

 signals:
  void changed();
  void ended();

 private:
  void end(std::optional<PlaceholderDialogResult> result);

  PlaceholderType type_;
  PlaceholderDialogState state_;
  bool finished_ = false;
  std::optional<PlaceholderDialogResult> result_;
};

}  // namespace app
