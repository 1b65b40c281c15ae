/*
 * Checks the rules that turn what is known of an audio endpoint, its bus, form factor and label,
 * into decisions on how to open it. The helper caps() builds the endpoint facts that most of the
 * policy and category tests pass in, and std::nullopt stands for facts that could not be had. The
 * capability tests fix the bus predicates first, since the policy and category expectations
 * further down depend on which buses count as software, integrated or external. Most tests are
 * tables of inputs and results, so a changed rule shows up as a named row. Only the override
 * parsing test needs an order of calls, because it captures the log.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/log.h"
#include "corvane/audio/endpoint_capabilities.h"
#include "corvane/audio/open_policy.h"
#include "corvane/audio/stream_category.h"

namespace corvane::audio {
namespace {

// Leaves volume and mute at their defaults, so a test built on this helper depends on bus and form
// factor alone.
EndpointCapabilities caps(std::string bus, std::optional<std::int64_t> form = std::nullopt) {
  return EndpointCapabilities{.endpoint_id = "ep", .form_factor = form, .enumerator = std::move(bus)};
}

// BTHX and lower-case usb match nothing, which rules out prefix matching and case folding. A known
// bus is exactly one for which any of the three predicates holds.
TEST(EndpointCapabilities, BusPredicatesAreExactMembership) {
  struct Case {
    const char* bus;
    bool software, integrated, external;
  };
  for (const Case& c : {Case{"USB", false, false, true}, Case{"BTH", false, false, true},
                        Case{"BTHX", false, false, false}, Case{"HDAUDIO", false, true, false},
                        Case{"SWD", true, false, false}, Case{"HID", false, false, false}, Case{"", false, false, false},
                        Case{"usb", false, false, false}}) {
    const auto e = caps(c.bus);
    EXPECT_EQ(e.is_software_device(), c.software) << c.bus;
    EXPECT_EQ(e.is_integrated(), c.integrated) << c.bus;
    EXPECT_EQ(e.is_external(), c.external) << c.bus;
    EXPECT_EQ(e.is_known_bus(), c.software || c.integrated || c.external) << c.bus;
  }
}

// Zero is a value and not an absence: form factor 0 and volume 0.0 are printed, while an empty bus
// reads as unknown, just like an unset one. A volume of 0.125 is 12.5 percent and must print as
// 12, so rounding halves up would fail here.
TEST(EndpointCapabilities, DescribeRendersEachFieldOrItsUnknownForm) {
  EXPECT_EQ(describe(std::nullopt), "capabilities=unavailable");
  EXPECT_EQ(describe(EndpointCapabilities{"ep", 4, "USB", 0.42, false}),
            "form_factor=4 bus=USB endpoint_volume=42% muted=False");
  EXPECT_EQ(describe(EndpointCapabilities{"ep"}), "form_factor=None bus=unknown endpoint_volume=unknown muted=None");
  EXPECT_EQ(describe(EndpointCapabilities{"ep", 17, "", 1.0, true}),
            "form_factor=17 bus=unknown endpoint_volume=100% muted=True");
  EXPECT_EQ(describe(EndpointCapabilities{"ep", 0, "PCI", 0.125}), "form_factor=0 bus=PCI endpoint_volume=12% muted=None");
  EXPECT_EQ(describe(EndpointCapabilities{"ep", 0, "PCI", 0.0}), "form_factor=0 bus=PCI endpoint_volume=0% muted=None");
}

// A number and dash are dropped only straight after an opening parenthesis, and only once: "(3- 4-
// X)" keeps its "4- ", and "2- Headset" keeps its number. Runs of blanks shrink to one space, the
// ends are trimmed, and lower-casing reaches beyond ASCII.
TEST(OpenPolicy, CanonicalNamesMatchAcrossRenumbering) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"Microphone (2- PowerMic 4)", "microphone (powermic 4)"},
                        Case{"Microphone (PowerMic 4)", "microphone (powermic 4)"},
                        Case{"Microphone (12 - USB  Audio Device)", "microphone (usb audio device)"},
                        Case{"  Mic \t Array  ", "mic array"}, Case{"(3- 4- X)", "(4- x)"},
                        Case{"2- Headset", "2- headset"}, Case{"MICRO\u00C9", "micro\u00E9"}}) {
    EXPECT_EQ(canonical_mic_name(c.in), c.out) << c.in;
  }
}

TEST(OpenPolicy, NameTokenPredicates) {
  EXPECT_FALSE(is_handheld_mic_name(std::nullopt));
  EXPECT_FALSE(is_handheld_mic_name(""));
  EXPECT_TRUE(is_handheld_mic_name("Philips SpeechMike III"));
  EXPECT_TRUE(is_handheld_mic_name("PowerMic II"));
  // The product token has to appear unbroken; a space inside it defeats the match.
  EXPECT_FALSE(is_handheld_mic_name("Power Mic"));
  EXPECT_TRUE(is_virtual_audio_device_name("CABLE Output (VB-Audio Virtual Cable)"));
  EXPECT_TRUE(is_windows_array_mic_name("Microphone Array (Realtek(R) Audio)"));
  EXPECT_FALSE(is_powermic_name("SpeechMike"));
}

TEST(OpenPolicy, EndpointFactsWinOverLabelsWhenTheBusIsKnown) {
  EXPECT_FALSE(is_virtual_audio_device("VB-Audio Cable", caps("USB")));
  // HID is none of the known buses, so the label decides again, unlike the USB row above with the
  // same label.
  EXPECT_TRUE(is_virtual_audio_device("VB-Audio Cable", caps("HID")));
  EXPECT_TRUE(is_virtual_audio_device("Desk", caps("SWD")));
  EXPECT_TRUE(is_integrated_capture_endpoint("Desk", caps("HDAUDIO")));
  EXPECT_FALSE(is_integrated_capture_endpoint("Microphone Array", caps("USB")));
  EXPECT_TRUE(is_integrated_capture_endpoint("Microphone Array", std::nullopt));
}

TEST(OpenPolicy, NativeCaptureEligibility) {
  struct Case {
    MicName name;
    std::optional<EndpointCapabilities> caps;
    bool native;
  };
  // Each row sets one source of evidence against another. Line level on USB beats a handheld
  // label, a software bus beats both the label and a microphone form factor, and an integrated bus
  // is enough even when the form factor is unknown. The label decides in the SpeechMike row, where
  // neither bus nor form factor says anything.
  const Case cases[] = {
      {"PowerMic 4", caps("USB", FORM_FACTOR_LINE_LEVEL), false},
      {"Some label", caps("USB", FORM_FACTOR_HEADSET), true},
      {"Microphone Array (Realtek(R) Audio)", std::nullopt, true},
      {std::nullopt, std::nullopt, false},
      {"PowerMic 4", caps("SWD", FORM_FACTOR_MICROPHONE), false},
      {"Desk", caps("HDAUDIO", FORM_FACTOR_UNKNOWN), true},
      {"Desk", caps("USB", FORM_FACTOR_UNKNOWN), false},
      {std::nullopt, caps("USB", FORM_FACTOR_MICROPHONE), true},
      {"SpeechMike", caps("", std::nullopt), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(should_use_native_wasapi(c.name, c.caps), c.native) << c.name.value_or("<none>") << " " << describe(c.caps);
  }
}

// A second argument of 1 refuses even a label that is accepted with 2. With 2, array and handheld
// labels are still refused, as is a missing name, and a headset form factor overrides a label that
// would pass by itself.
TEST(OpenPolicy, StereoMixOpening) {
  EXPECT_FALSE(should_open_stereo_mix("Focusrite USB (Scarlett 2i2)", 1));
  EXPECT_TRUE(should_open_stereo_mix("Focusrite USB (Scarlett 2i2)", 2));
  EXPECT_FALSE(should_open_stereo_mix("Microphone Array (Realtek(R) Audio)", 2));
  EXPECT_FALSE(should_open_stereo_mix("SpeechMike III", 2));
  EXPECT_TRUE(should_open_stereo_mix("Line In", 2, caps("USB", FORM_FACTOR_LINE_LEVEL)));
  EXPECT_FALSE(should_open_stereo_mix("Scarlett", 2, caps("USB", FORM_FACTOR_HEADSET)));
  EXPECT_FALSE(should_open_stereo_mix(std::nullopt, 2));
}

// The arguments are not interchangeable. A first name that is not handheld asks for no family, so
// anything matches it, even nothing; a handheld first name needs a second name of the same family.
TEST(OpenPolicy, HandheldFamilyMatching) {
  EXPECT_TRUE(handheld_family_matches("Desk Mic", std::nullopt));
  EXPECT_FALSE(handheld_family_matches("PowerMic 4", "SpeechMike III"));
  EXPECT_TRUE(handheld_family_matches("PowerMic 4", "PowerMic II"));
  EXPECT_FALSE(handheld_family_matches("PowerMic 4", ""));
  EXPECT_TRUE(handheld_family_matches("Microphone (2- PowerMic 4)", "Microphone (PowerMic 4)"));
  EXPECT_FALSE(same_handheld_product_family("PowerMic", std::nullopt));
  EXPECT_TRUE(same_handheld_product_family("speechmike a", "SpeechMike B"));
}

TEST(OpenPolicy, ExactOpenFallbacksAndRateLadderAbort) {
  for (std::string_view allowed : {std::string_view(""), FALLBACK_SAME_MIC_MME, std::string_view("sticky_last_good_open")}) {
    EXPECT_TRUE(is_exact_open_fallback_allowed(allowed)) << allowed;
  }
  // Names are compared whole and with case, so a capital S is enough to refuse the sticky
  // fallback.
  for (std::string_view refused : {FALLBACK_SAME_HOST_DEFAULT, FALLBACK_SAME_HOST_ALT, FALLBACK_SYSTEM_DEFAULT,
                                   std::string_view("Sticky_last_good_open")}) {
    EXPECT_FALSE(is_exact_open_fallback_allowed(refused)) << refused;
  }
  EXPECT_FALSE(should_skip_remaining_wasapi_rates("host error 'wdmsyncioctl'"));
  EXPECT_TRUE(should_skip_remaining_wasapi_rates("Error opening [PaErrorCode -9999]: 'x' [Windows WDM-KS error 0]"));
  EXPECT_TRUE(should_skip_remaining_wasapi_rates("...: 'WdmSyncIoctl: DeviceIoControl GLE = 0x00000490'"));
  // A plain rate error must not end the ladder, since another rate may still open.
  EXPECT_FALSE(should_skip_remaining_wasapi_rates("Invalid sample rate [PaErrorCode -9997]"));
}

// Windows receives the category as a number, so reordering the enumerators would compile and still
// request another kind of stream.
TEST(StreamCategory, ValuesAndLabelsAreThoseWindowsReceives) {
  EXPECT_EQ(static_cast<int>(StreamCategory::OTHER), 0);
  EXPECT_EQ(static_cast<int>(StreamCategory::COMMUNICATIONS), 3);
  EXPECT_EQ(static_cast<int>(StreamCategory::SPEECH), 9);
  EXPECT_EQ(static_cast<int>(StreamCategory::MEDIA), 11);
  EXPECT_EQ(label(StreamCategory::COMMUNICATIONS), "communications");
}

TEST(StreamCategory, OverrideParsing) {
  // Has to exist before the first parse, or the check that valid input logs nothing would prove
  // nothing.
  base::log::Capture capture;
  struct Case {
    std::optional<std::string_view> raw;
    std::optional<StreamCategory> parsed;
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt}, Case{"", std::nullopt}, Case{"   ", std::nullopt},
                        Case{" AuTo ", std::nullopt}, Case{"  Communications ", StreamCategory::COMMUNICATIONS},
                        Case{"MEDIA", StreamCategory::MEDIA}}) {
    EXPECT_EQ(parse_override(c.raw), c.parsed) << c.raw.value_or("<unset>");
  }
  EXPECT_TRUE(capture.messages().empty());
  // A category's number is not accepted as its name, although 3 is the value of COMMUNICATIONS.
  EXPECT_EQ(parse_override("3"), std::nullopt);
  EXPECT_EQ(parse_override(" loud "), std::nullopt);
  // The warning quotes the setting untrimmed, so the blanks around loud must survive.
  EXPECT_EQ(capture.messages("corvane.wasapi_stream_category"),
            (std::vector<std::string>{
                "Unknown WASAPI stream category '3' \u2014 falling back to auto (valid: auto, communications, media, "
                "other, speech)",
                "Unknown WASAPI stream category ' loud ' \u2014 falling back to auto (valid: auto, communications, "
                "media, other, speech)"}));
}

// An explicit override wins whatever the endpoint is. Without one, only an integrated bus yields
// COMMUNICATIONS; external, software, unknown and missing endpoints all get OTHER.
TEST(StreamCategory, ResolutionRules) {
  EXPECT_EQ(resolve_stream_category(caps("HDAUDIO"), StreamCategory::MEDIA), StreamCategory::MEDIA);
  EXPECT_EQ(resolve_stream_category(std::nullopt, StreamCategory::OTHER), StreamCategory::OTHER);
  EXPECT_EQ(resolve_stream_category(std::nullopt), StreamCategory::OTHER);
  EXPECT_EQ(resolve_stream_category(caps("SWD")), StreamCategory::OTHER);
  EXPECT_EQ(resolve_stream_category(caps("INTELAUDIO")), StreamCategory::COMMUNICATIONS);
  EXPECT_EQ(resolve_stream_category(caps("USB", FORM_FACTOR_MICROPHONE)), StreamCategory::OTHER);
  EXPECT_EQ(resolve_stream_category(caps("BTHHFENUM", FORM_FACTOR_HEADSET)), StreamCategory::OTHER);
  EXPECT_EQ(resolve_stream_category(caps("")), StreamCategory::OTHER);
}

}  // namespace
}  // namespace corvane::audio
