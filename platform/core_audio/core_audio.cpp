#include "platform/core_audio/core_audio.h"

#include <fmt/format.h>

#include "base/utf.h"

namespace platform::core_audio {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Guid with_tag(Guid guid, std::uint32_t tag) {
  guid.data1 = tag;
  return guid;
}

}  // namespace

std::string hresult_hex(Hresult hr) { return fmt::format("{:08x}", static_cast<std::uint32_t>(hr)); }

ComError::ComError(std::string_view call, Hresult hr)
    : std::runtime_error(fmt::format("{} failed hr=0x{}", call, hresult_hex(hr))), hr_(hr) {}

void check(Hresult hr, std::string_view call) {
  if (!is_success(hr)) throw ComError(call, hr);
}

Guid parse_guid(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
    throw std::invalid_argument("not a GUID: " + std::string(text));
  }
  std::uint8_t bytes[16] = {};
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '-') continue;
    const int hi = hex_value(text[i]);
    const int lo = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
    if (hi < 0 || lo < 0 || n == 16) throw std::invalid_argument("not a GUID: " + std::string(text));
    bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
    ++i;
  }
  Guid guid;
  guid.data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
               bytes[3];
  guid.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  guid.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.data4[i] = bytes[8 + i];
  return guid;
}

std::string guid_text(const Guid& g) {
  return fmt::format("{:08x}-{:04x}-{:04x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}", g.data1, g.data2,
                     g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                     g.data4[7]);
}

PropertyKey make_property_key(std::string_view fmtid, std::uint32_t pid) { return PropertyKey{parse_guid(fmtid), pid}; }

const Guid KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = parse_guid(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT_TEXT);
const Guid KSDATAFORMAT_SUBTYPE_PCM = with_tag(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, WAVE_FORMAT_PCM);

const PropertyKey PKEY_AudioEndpoint_FormFactor = make_property_key(PKEY_AUDIO_ENDPOINT_FMTID, 0);
const PropertyKey PKEY_Device_FriendlyName = make_property_key(PKEY_DEVICE_FMTID, 14);
const PropertyKey PKEY_Device_EnumeratorName = make_property_key(PKEY_DEVICE_FMTID, 24);

std::u16string to_wide(std::string_view utf8) {
  std::u16string out;
  for (char32_t c : base::utf8_to_u32(utf8)) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string from_wide(const char16_t* text) {
  std::u32string out;
  if (!text) return {};
  for (const char16_t* p = text; *p; ++p) {
    const char16_t c = *p;
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      out.push_back(0x10000 + ((char32_t{c} - 0xD800) << 10) + (char32_t{p[1]} - 0xDC00));
      ++p;
    } else if (c >= 0xD800 && c < 0xE000) {
      out.push_back(U'\uFFFD');
    } else {
      out.push_back(c);
    }
  }
  return base::u32_to_utf8(out);
}

}  // namespace platform::core_audio
