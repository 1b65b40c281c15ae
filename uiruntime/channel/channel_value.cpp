#include "uiruntime/channel/channel_value.h"

#include <ostream>
#include <sstream>

namespace uiruntime {

ChannelMap::ChannelMap() = default;
ChannelMap::ChannelMap(const ChannelMap& other) = default;
ChannelMap::ChannelMap(ChannelMap&& other) noexcept = default;
ChannelMap& ChannelMap::operator=(const ChannelMap& other) = default;
ChannelMap& ChannelMap::operator=(ChannelMap&& other) noexcept = default;
ChannelMap::~ChannelMap() = default;

ChannelMap::ChannelMap(std::initializer_list<std::pair<std::string, ChannelValue>> entries) {
  for (const auto& [key, value] : entries) set(key, value);
}

const ChannelValue* ChannelMap::find(std::string_view key) const {
  for (const auto& entry : entries_) {
    const std::string* text = entry.key.string();
    if (text != nullptr && *text == key) return &entry.value;
  }
  return nullptr;
}

ChannelValue* ChannelMap::find(std::string_view key) {
  return const_cast<ChannelValue*>(std::as_const(*this).find(key));
}

void ChannelMap::set(ChannelValue key, ChannelValue value) {
  for (auto& entry : entries_) {
    if (entry.key == key) {
      entry.value = std::move(value);
      return;
    }
  }
  entries_.push_back(ChannelMapEntry{std::move(key), std::move(value)});
}

std::size_t ChannelMap::size() const { return entries_.size(); }
bool ChannelMap::empty() const { return entries_.empty(); }
const std::vector<ChannelMapEntry>& ChannelMap::entries() const { return entries_; }
bool ChannelMap::operator==(const ChannelMap& other) const { return entries_ == other.entries_; }

bool ChannelValue::operator==(const ChannelValue& other) const { return storage_ == other.storage_; }

namespace {

template <class T>
void describe_numbers(std::ostream& out, const char* name, const std::vector<T>& values) {
  out << name << '[';
  for (std::size_t i = 0; i < values.size(); ++i) out << (i == 0 ? "" : ", ") << +values[i];
  out << ']';
}

void describe_into(std::ostream& out, const ChannelValue& value) {
  struct Visitor {
    std::ostream& out;
    void operator()(std::monostate) const { out << "null"; }
    void operator()(bool v) const { out << (v ? "true" : "false"); }
    void operator()(std::int32_t v) const { out << v; }
    void operator()(std::int64_t v) const { out << v << 'L'; }
    void operator()(double v) const { out << v; }
    void operator()(const std::string& v) const { out << '"' << v << '"'; }
    void operator()(const std::vector<std::uint8_t>& v) const { describe_numbers(out, "bytes", v); }
    void operator()(const std::vector<std::int32_t>& v) const { describe_numbers(out, "int32s", v); }
    void operator()(const std::vector<std::int64_t>& v) const { describe_numbers(out, "int64s", v); }
    void operator()(const std::vector<double>& v) const { describe_numbers(out, "doubles", v); }
    void operator()(const std::vector<float>& v) const { describe_numbers(out, "floats", v); }
    void operator()(const ChannelList& v) const {
      out << '[';
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (i != 0) out << ", ";
        describe_into(out, v[i]);
      }
      out << ']';
    }
    void operator()(const ChannelMap& v) const {
      out << '{';
      bool first = true;
      for (const auto& entry : v.entries()) {
        if (!first) out << ", ";
        first = false;
        describe_into(out, entry.key);
        out << ": ";
        describe_into(out, entry.value);
      }
      out << '}';
    }
    void operator()(const ChannelCustom& v) const {
      out << "custom(" << +v.type << ", " << v.bytes.size() << " bytes)";
    }
  };
  std::visit(Visitor{out}, value.storage());
}

}  // namespace

std::string describe(const ChannelValue& value) {
  std::ostringstream out;
  describe_into(out, value);
  return out.str();
}

void PrintTo(const ChannelValue& value, std::ostream* out) { describe_into(*out, value); }

}  // namespace uiruntime
