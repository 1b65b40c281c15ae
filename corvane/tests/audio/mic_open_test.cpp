#include <string>

#include <gtest/gtest.h>

#include "base/json.h"
#include "corvane/audio/mic_open.h"

namespace corvane::audio {
namespace {

TEST(MicOpenRecords, MapFormsLeaveAbsentFieldsOutAndKeepEmptyOnes) {
  const MicDeviceRef system_default{std::nullopt, "default", "", std::nullopt, "7"};
  EXPECT_EQ(base::Json(system_default).dump(), R"({"host_api":"default","canonical_name":"","device_ref":"7"})");
  const MicOpenCandidate requested{3, "", "MME", "mic", false, false};
  EXPECT_EQ(base::Json(requested).dump(),
            R"({"device_index":3,"fallback_reason":"","host_api":"MME","canonical_name":"mic",)"
            R"("allow_low_cv_pass":false,"skinny_wasapi_ladder":false})");

  const MicOpenSummary warm{.attempt_id = "a", .chosen_host = "MME", .chosen_device_index = 2, .warm_resume = true};
  EXPECT_EQ(summary_log_text(warm),
            "mic_open_summary {'attempt_id': 'a', 'chosen_host': 'MME', 'chosen_device_index': 2, 'attempts': [], "
            "'total_ms': 0, 'warm_resume': True, 'fallback': '', 'user_visible': 'none'}");
}

TEST(MicOpenRecords, FailedStartRendersItsAttemptsInOrderOnOneLine) {
  MicOpenSummary failed{.attempt_id = "id-1", .total_ms = 812, .fallback = "requested_device_open_failed",
                        .user_visible = UserVisible::error};
  failed.attempts.push_back({"id-1", 4, "Windows WASAPI", "{ep}", 48000, AttemptResult::fail,
                             "Unanticipated host error [PaErrorCode -9999]", 31});
  failed.attempts.push_back({"id-1", std::nullopt, "MME", std::nullopt, 16000, AttemptResult::fail, "it's bad", 5});
  const base::Json map = failed;
  EXPECT_FALSE(map.contains("chosen_device_index"));
  EXPECT_EQ(summary_log_text(failed),
            "mic_open_summary {'attempt_id': 'id-1', 'chosen_host': '', 'attempts': ["
            "{'attempt_id': 'id-1', 'device_index': 4, 'host_api': 'Windows WASAPI', 'endpoint_id': '{ep}', "
            "'rate_hz': 48000, 'result': 'fail', 'err': 'Unanticipated host error [PaErrorCode -9999]', "
            "'elapsed_ms': 31}, "
            "{'attempt_id': 'id-1', 'host_api': 'MME', 'rate_hz': 16000, 'result': 'fail', 'err': \"it's bad\", "
            "'elapsed_ms': 5}], "
            "'total_ms': 812, 'warm_resume': False, 'fallback': 'requested_device_open_failed', "
            "'user_visible': 'error'}");

  const MicOpenAttempt ok{"id-2", 1, "MME", std::nullopt, 44100, AttemptResult::ok, std::nullopt, 0};
  EXPECT_EQ(render_map_line(base::Json(ok)),
            "{'attempt_id': 'id-2', 'device_index': 1, 'host_api': 'MME', 'rate_hz': 44100, 'result': 'ok', "
            "'elapsed_ms': 0}");
}

}  // namespace
}  // namespace corvane::audio
