#include "app/store/records/placeholder_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(PlaceholderMatch);
APP_RECORD_INSTANCE(Placeholder);
APP_RECORD_INSTANCE(PlaceholderSession);

void PlaceholderMatchFields::appendOwnString(std::string& out) const {
  out += "PlaceholderMatch(\"";
  appendValue(out, label);
  out += "\" @ ";
  appendValue(out, start);
  out += '-';
  appendValue(out, end);
  out += ')';
}

void PlaceholderFields::appendOwnString(std::string& out) const {
  out += "Placeholder(";
  appendValue(out, index);
  out += ": \"";
  appendValue(out, label);
  out += "\" @ ";
  appendValue(out, start);
  out += '-';
  appendValue(out, end);
  out += ", filled: ";
  appendValue(out, filled);
  out += ", default: ";
  appendValue(out, default_);
  out += ')';
}

Text displayValue(const Placeholder& placeholder) {
  const auto& p = placeholder.fields();
  if (p.default_ && !p.default_->empty()) return *p.default_;
  if (!p.options.empty()) return p.options[0];
  return p.label;
}

}  // namespace app
