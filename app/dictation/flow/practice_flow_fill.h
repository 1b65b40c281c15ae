#pragma once
// The onboarding's Flow practice card: when its practice dictation ends,
// the spoken values are mapped onto the practice form's fields by the Flow
// mapping service, with the spoken vitals read locally when the service is
// not there, fails or gives nothing.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/dictation/flow/flow_mapper_client.h"
#include "app/store/db/app_logger.h"
#include "app/store/enums/tour_enums.h"

namespace app {

// One piece of the practice form: plain text, or a named field.
struct PracticeFormPart {
  std::string text;
  bool field = false;
};

using PracticeValues = std::map<std::string, std::string>;

// The form's text with each field written "{{name}}".
std::string practiceTemplate(const std::vector<PracticeFormPart>& form);
std::vector<std::string> practiceFieldNames(const std::vector<PracticeFormPart>& form);

// The practice card as the fill sees it.
class FlowPracticePanel {
 public:
  virtual ~FlowPracticePanel() = default;
  virtual void cancelPendingTimer() = 0;
  virtual std::string dictatedText() const = 0;
  virtual std::vector<PracticeFormPart> form() const = 0;
  virtual void setPhase(FlowPracticePhase phase) = 0;
  // The card trims the values and cuts long ones.
  virtual void fillFields(const PracticeValues& values) = 0;
  // The card is still on screen.
  virtual bool mounted() const = 0;
  virtual void complete() = 0;
};

class FlowPracticeMapper {
 public:
  // The spoken vitals (temperature, heart rate, blood pressure, oxygen
  // saturation) read from the text for the fields named after them.
  using VitalsReader = std::function<PracticeValues(const std::vector<std::string>& fields, const std::string& text)>;

  // `client` is none when no mapping service is available.
  FlowPracticeMapper(FlowFieldMapper* client, VitalsReader vitals, AppLogger& logger)
      : client_(client), vitals_(std::move(vitals)), logger_(logger) {}

  QCoro::Task<PracticeValues> mapPracticeFields(std::string transcript, std::vector<std::string> fields,
                                                std::string templateText);

 private:
  FlowFieldMapper* client_;
  VitalsReader vitals_;
  AppLogger& logger_;
};

// Runs when the practice dictation ends; the card's completion callback
// hears the end unless the card went meanwhile.
QCoro::Task<> practiceFlowFill(std::shared_ptr<FlowPracticePanel> panel, FlowPracticeMapper& mapper,
                               AppLogger& logger);

}  // namespace app
