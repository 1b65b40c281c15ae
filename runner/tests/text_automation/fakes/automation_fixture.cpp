#include "runner/tests/text_automation/fakes/automation_fixture.h"

#include <gtest/gtest.h>

#include "runner/text_automation/ui_automation_handler.h"

namespace runner::text_automation::testing {

uiruntime::MethodResult AutomationFixture::call(const std::string& method, uiruntime::ChannelValue argument) {
  std::optional<uiruntime::MethodResult> answer;
  int answers = 0;
  DispatchAutomationCall(table, context, uiruntime::MethodCall{method, std::move(argument)},
                         [&](uiruntime::MethodResult result) {
                           ++answers;
                           answer = std::move(result);
                         });
  if (answers != 1 || !answer) {
    ADD_FAILURE() << method << " answered " << answers << " times";
    return uiruntime::MethodResult::error("TEST", "no single answer");
  }
  return *answer;
}

AutomationFixture::Field AutomationFixture::addFocusedField(std::string text, FakeElementSpec spec, int pid,
                                                            WindowId window, std::string toolkit) {
  Field field;
  field.application = accessibility.addApplication(std::move(toolkit), pid, "field program");
  const Element frame = accessibility.add(field.application, FakeElementSpec{Role::Frame, "Field", {}, {}, {}, {}, false});
  if (spec.role == Role::Text && spec.name.empty()) spec.role = Role::Entry;
  spec.states.editable = true;
  spec.states.focusable = true;
  spec.text = std::move(text);
  field.element = accessibility.add(frame, std::move(spec));
  accessibility.setFocused(field.element, false);
  field.window = window;
  windows.addWindow(window, pid, "Field");
  windows.setActive(window);
  return field;
}

}  // namespace runner::text_automation::testing
