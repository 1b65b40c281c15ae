/*
 * Pins the hand-declared Core Audio types to the binary layout Windows uses: field offsets, shared
 * union bytes, GUID values and method-table positions. A wrong offset or slot would still compile,
 * so the tests compare raw bytes and table indices. The rest covers result codes, text conversion
 * and the runtime of a host without Core Audio.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "platform/core_audio/core_audio.h"

namespace platform::core_audio {
namespace {

// The method-table entry a virtual member reaches, by the Itanium C++ ABI's
// representation of a pointer to a virtual member (1 + byte offset).
template <class F>
std::ptrdiff_t slot(F member) {
  // Holds the ABI's two-word form, a table offset and a this adjustment; any other size would make
  // the copy below meaningless.
  static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t));
  std::ptrdiff_t words[2];
  std::memcpy(words, &member, sizeof words);
  // With 8-byte pointers, slot 2 lies at byte 16 and is stored as 17, so (17 - 1) / 8 gives 2.
  return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

TEST(CoreAudioLayout, ExtensibleViewReadsTheHeaderFieldsAndNothingPastForty) {
  unsigned char block[48];
  // The filler makes a read beyond the copied structure show up as 0xAB bytes instead of plausible
  // zeros.
  std::memset(block, 0xAB, sizeof block);
  WaveFormatExtensible source;
  source.format.format_tag = WAVE_FORMAT_EXTENSIBLE;
  source.format.bits_per_sample = 32;
  source.format.cb_size = kExtensibleExtraBytes;
  source.samples = 24;
  source.channel_mask = 0x3;
  source.sub_format = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  std::memcpy(block, &source, sizeof source);
  const auto* view = reinterpret_cast<const WaveFormatExtensible*>(block);
  EXPECT_EQ(view->sub_format, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
  std::uint32_t mask_at_20 = 0;
  // Offset 20 is the 18-byte base header plus the 2-byte samples field; padding between them would
  // move the mask.
  std::memcpy(&mask_at_20, block + 20, 4);
  EXPECT_EQ(view->channel_mask, mask_at_20);
  // The extra bytes are samples (2), channel mask (4) and sub-format (16).
  EXPECT_EQ(kExtensibleExtraBytes, 22);
  EXPECT_EQ(guid_text(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), "00000003-0000-0010-8000-00aa00389b71");
  EXPECT_EQ(guid_text(KSDATAFORMAT_SUBTYPE_PCM), "00000001-0000-0010-8000-00aa00389b71");
}

TEST(CoreAudioLayout, PropVariantMembersShareTheirBytes) {
  PropVariant pv;
  pv.value.l_val = -2;
  // The same 32 bits read unsigned: 2^32 - 2.
  EXPECT_EQ(pv.value.ul_val, 0xFFFFFFFEu);
  EXPECT_EQ(pv.value.uint_val, 0xFFFFFFFEu);
  char16_t text[] = u"x";
  pv.value.pwsz_val = text;
  EXPECT_EQ(pv.value.p_val, static_cast<void*>(text));
  EXPECT_EQ(AudioClientProperties{}.cb_size, 16u);
}

TEST(CoreAudioLayout, PropertyKeysAreBuiltFromTheirSetsAndIds) {
  // The parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(PKEY_AudioEndpoint_FormFactor, (PropertyKey{parse_guid("1da5d803-d492-4edd-8c23-e0c0ffee7f0e"), 0}));
  EXPECT_EQ(PKEY_Device_EnumeratorName, make_property_key(PKEY_DEVICE_FMTID, 24));
  EXPECT_EQ(PKEY_Device_EnumeratorName.fmtid.data1, 0xA45C254Eu);
  EXPECT_EQ(PKEY_Device_EnumeratorName.fmtid.data4[7], 0xE0);
  EXPECT_EQ(PKEY_Device_FriendlyName.pid, 14u);
}

TEST(CoreAudioLayout, GuidTextThatIsNoGuidIsRefused) {
  // In turn: empty text, an unclosed brace, a non-hex last digit, and 36 characters without
  // hyphens, which match a hyphenated GUID in length alone.
  for (const char* text : {"", "{1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E", "1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0G",
                           "1DA5D803D4924EDD8C23E0C0FFEE7F0E0000"}) {
    EXPECT_THROW(parse_guid(text), std::invalid_argument) << text;
  }
}

TEST(CoreAudioInterfaces, MethodsSitAtTheirSystemTablePositions) {
  // IUnknown's three come first everywhere.
  EXPECT_EQ(slot(&IUnknown::Release), 2);
  EXPECT_EQ(slot(&IMMDeviceEnumerator::GetDevice), 5);
  EXPECT_EQ(slot(&IMMDevice::GetId), 5);
  EXPECT_EQ(slot(&IPropertyStore::GetValue), 5);
  EXPECT_EQ(slot(&IAudioClient::GetMixFormat), 8);
  EXPECT_EQ(slot(&IAudioClient::Start), 10);
  // Slots count from zero after IUnknown's three, so the twelfth lands at 3 + 11 = 14.
  EXPECT_EQ(slot(&IAudioClient::GetService), 14);  // the twelfth and last
  EXPECT_EQ(slot(&IAudioClient2::GetService), 14);
  // Derived methods follow the inherited table, so the additions start at 15 and this second one
  // is 16.
  EXPECT_EQ(slot(&IAudioClient2::SetClientProperties), 16);
  EXPECT_EQ(slot(&IAudioCaptureClient::GetNextPacketSize), 5);
  EXPECT_EQ(slot(&IAudioEndpointVolume::SetMasterVolumeLevelScalar), 7);
  EXPECT_EQ(slot(&IAudioEndpointVolume::GetMasterVolumeLevelScalar), 9);
  EXPECT_EQ(slot(&IAudioEndpointVolume::SetMute), 14);  // twelfth of eighteen
  EXPECT_EQ(slot(&IAudioEndpointVolume::GetMute), 15);
  EXPECT_EQ(slot(&IAudioEndpointVolume::GetVolumeRange), 20);
}

TEST(CoreAudioRuntime, HresultsAreJudgedAndShownAsUnsigned32Bits) {
  EXPECT_TRUE(is_success(S_OK));
  EXPECT_TRUE(is_success(S_FALSE));
  // A positive value other than S_OK and S_FALSE is no success, so a plain sign test would not do.
  EXPECT_FALSE(is_success(2));
  EXPECT_FALSE(is_success(RPC_E_CHANGED_MODE));
  // Eight digits, zero-padded and without a prefix; the "0x" in the error text below is added by
  // check.
  EXPECT_EQ(hresult_hex(RPC_E_CHANGED_MODE), "80010106");
  EXPECT_EQ(hresult_hex(1), "00000001");
  try {
    check(E_FAIL, "IAudioClient.Start");
    FAIL();
  } catch (const ComError& e) {
    EXPECT_STREQ(e.what(), "IAudioClient.Start failed hr=0x80004005");
    EXPECT_EQ(e.code(), E_FAIL);
  }
}

TEST(CoreAudioRuntime, ThisHostsRuntimeHasNoEnumeratorAndNoEvents) {
  auto runtime = make_com_runtime();
  // Starts as a non-null dummy, never dereferenced, so the null seen afterwards proves that the
  // failing call cleared it.
  IMMDeviceEnumerator* enumerator = reinterpret_cast<IMMDeviceEnumerator*>(0x1);
  EXPECT_FALSE(is_success(runtime->create_device_enumerator(&enumerator)));
  EXPECT_EQ(enumerator, nullptr);
  EXPECT_EQ(runtime->create_event(), nullptr);
  EXPECT_NE(IID_IAudioClient, IID_IAudioClient2);
}

TEST(CoreAudioText, WideTextRoundTripsOutsideTheBasicPlane) {
  // The four escaped bytes are one character, U+1F3A4, which lies above U+FFFF and so takes two
  // UTF-16 units.
  const std::string id = "{0.0.1.00000000}.{\xF0\x9F\x8E\xA4}";
  const std::u16string wide = to_wide(id);
  EXPECT_EQ(wide.size(), 21u);  // 19 units and one surrogate pair
  EXPECT_EQ(from_wide(wide.c_str()), id);
  EXPECT_EQ(from_wide(nullptr), "");
}

}  // namespace
}  // namespace platform::core_audio
