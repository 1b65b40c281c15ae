#pragma once
// The specialty picker's focus and text listeners: focusing the search
// selects its text and opens the options; losing focus closes them after
// the frame unless an option was chosen, the pointer is down in the list or
// the focus came back; typing filters and opens, except while the picker
// writes the chosen specialty into the field itself.
#include <functional>

#include <QString>

namespace app {

class SpecialtyPickerPort {
 public:
  virtual ~SpecialtyPickerPort() = default;
  virtual bool enabled() const = 0;
  virtual bool mounted() const = 0;
  virtual bool fieldFocused() const = 0;
  virtual QString fieldText() const = 0;
  virtual bool optionsOpen() const = 0;
  virtual void selectWholeText() = 0;
  virtual void filterOptions(const QString& text) = 0;
  virtual void openOptions() = 0;
  virtual void closeOptions() = 0;
  virtual void restoreSelectedSpecialtyText() = 0;
  virtual bool optionChosenThisFrame() const = 0;
  virtual bool pointerDownInOptions() const = 0;
  // Runs `action` at the end of the current frame.
  virtual void afterFrame(std::function<void()> action) = 0;
};

class SpecialtyPickerListeners {
 public:
  explicit SpecialtyPickerListeners(SpecialtyPickerPort& picker) : picker_(picker) {}

  void onFocusChanged();
  void onTextChanged();
  // Set while the picker writes the chosen specialty into the field.
  void setSuppressTextEvents(bool suppress) { suppress_text_events_ = suppress; }
  bool suppressTextEvents() const { return suppress_text_events_; }

 private:
  void openFiltered();

  SpecialtyPickerPort& picker_;
  bool suppress_text_events_ = false;
};

}  // namespace app
