#include "app/account/clinical_field_picker_listeners.h"

namespace app {

void SpecialtyPickerListeners::openFiltered() {
  if (!picker_.enabled() || picker_.optionsOpen()) return;
  picker_.filterOptions(picker_.fieldText());
  picker_.openOptions();
}

void SpecialtyPickerListeners::onFocusChanged() {
  if (picker_.fieldFocused()) {
    picker_.selectWholeText();
    openFiltered();
    return;
  }
  SpecialtyPickerPort* picker = &picker_;
  picker_.afterFrame([picker] {
    if (!picker->mounted() || picker->optionChosenThisFrame() || picker->pointerDownInOptions() ||
        picker->fieldFocused()) {
      return;
    }
    picker->closeOptions();
    picker->restoreSelectedSpecialtyText();
  });
}

void SpecialtyPickerListeners::onTextChanged() {
  if (suppress_text_events_ || !picker_.fieldFocused()) return;
  picker_.filterOptions(picker_.fieldText());
  if (!picker_.optionsOpen() && picker_.enabled()) picker_.openOptions();
}

}  // namespace app
