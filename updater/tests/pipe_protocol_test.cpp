/*
 * Pins the text that passes between a client and the update service, and the service's answer to a
 * requested target. ParsePipeRequest turns one line into a typed request or nothing,
 * FormatPipeReply writes a JSON line and ReplyIsOk reads its verdict back. TargetDecision then
 * weighs a request against the last status record, the active version, the urgency and the time.
 * The time is passed in as a number, so the waits are tested without a clock.
 */
#include <gtest/gtest.h>

#include "updater/pipe/pipe_protocol.h"
#include "updater/service/target_decision.h"

namespace ovelin::updater {
namespace {

// The grammar is strict: lower-case words, single spaces, nothing before the first word and
// nothing after the last but one "\n" or "\r\n". The line ending itself may be missing, as the
// bare "hello" shows.
TEST(SocketRequests, Table) {
  // 1 + 512 + 7 = 520 characters, the longest path that is accepted. The row with 513 letters
  // makes 521 and is refused.
  const std::string long_path = "/" + std::string(512, 'a') + ".tar.gz";
  struct Case {
    std::string line;
    std::optional<PipeRequestKind> kind;
  };
  const std::string exact(1024, 'x');
  // Paths must be absolute, end in .tar.gz and hold no "." or ".." part, no doubled slash and no
  // control byte, so one file has one spelling. In the padded target row, 18 characters and 1006
  // spaces make 1024 before the newline.
  const Case cases[] = {
      {"status\n", PipeRequestKind::Status},
      {"status\r\n", PipeRequestKind::Status},
      {"status\n\r", std::nullopt},
      {" status\n", std::nullopt},
      {"STATUS\n", std::nullopt},
      {"hello", PipeRequestKind::Hello},
      {"\n", std::nullopt},
      {"\r\n", std::nullopt},
      {"", std::nullopt},
      {"target 1.4.2 eager\n", PipeRequestKind::Target},
      {"target 1.4.2 required\r\n", PipeRequestKind::Target},
      {"target  1.4.2 eager\n", std::nullopt},
      {"target 1.4.2 eager \n", std::nullopt},
      {"target 1.4 eager\n", std::nullopt},
      {"target 1.4.2 urgent\n", std::nullopt},
      {"user_download_failed 1.4.2 unreachable\n", PipeRequestKind::UserDownloadFailed},
      {"user_download_failed 1.4.2 timeout\n", std::nullopt},
      {"user_download /home/u/.local/share/x/OvelinDareduziv-Enterprise-1.4.2.tar.gz\n",
       PipeRequestKind::UserDownload},
      {"user_download /home/u/../x.tar.gz\n", std::nullopt},
      {"user_download /home/u/./x.tar.gz\n", std::nullopt},
      {"user_download /home//u/x.tar.gz\n", std::nullopt},
      {"user_download relative/x.tar.gz\n", std::nullopt},
      {"user_download /home/u/x.exe\n", std::nullopt},
      {"user_download /a.tar.gz\n", PipeRequestKind::UserDownload},
      {"user_download /.tar.g\n", std::nullopt},
      {"user_download /home/u/x\x01.tar.gz\n", std::nullopt},
      {"user_download " + long_path + "\n", PipeRequestKind::UserDownload},
      {"user_download /" + long_path + "\n", std::nullopt},
      {"user_download /" + std::string(513, 'a') + ".tar.gz\n", std::nullopt},
      {"target 1.4.2 eager" + std::string(1006, ' ') + "\n", std::nullopt},
      {exact + "\n", std::nullopt},
      {exact + "x\n", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto request = ParsePipeRequest(c.line);
    // A refused line compares as nullopt, and the message is cut to 80 characters because some
    // lines run to over a thousand.
    EXPECT_EQ(request ? std::optional(request->kind) : std::nullopt, c.kind) << c.line.substr(0, 80);
  }
  // Leading zeros do not matter: 00001.4.2 is the same version as 1.4.2.
  EXPECT_EQ(ParsePipeRequest("target 00001.4.2 required\n")->version, (AppVersion{1, 4, 2}));
  EXPECT_FALSE(ParsePipeRequest("user_download_failed 1.4.2 failed\n")->path.size());
  // The last word of the request becomes a flag: "failed" sets it and "unreachable" clears it. The
  // formatter below turns the flag back into the word.
  EXPECT_TRUE(ParsePipeRequest("user_download_failed 1.4.2 failed\n")->failed);
  EXPECT_EQ(FormatUserDownloadFailedRequest({1, 4, 2}, false), "user_download_failed 1.4.2 unreachable\n");
}

// A reply leaves out the fields that are not set, as the short form shows, and writes the others
// in a fixed order on a single line ending in a newline.
TEST(SocketReplies, Forms) {
  PipeReply fresh;
  fresh.service_version = "1.0.0";
  EXPECT_EQ(FormatPipeReply(fresh), "{\"ok\":true,\"protocol\":1,\"service_version\":\"1.0.0\",\"state\":\"idle\"}\n");
  PipeReply full = fresh;
  full.ok = false;
  full.error = "downgrade_refused";
  full.state = UpdaterState::failed;
  full.target_version = AppVersion{1, 4, 2};
  full.urgency = TargetUrgency::Required;
  full.failure_code = "sha256_mismatch";
  full.updated_at = 17;
  full.decision = "downgrade_refused";
  EXPECT_EQ(FormatPipeReply(full),
            "{\"ok\":false,\"protocol\":1,\"error\":\"downgrade_refused\",\"service_version\":\"1.0.0\","
            "\"state\":\"failed\",\"target_version\":\"1.4.2\",\"urgency\":\"required\","
            "\"failure_code\":\"sha256_mismatch\",\"updated_at\":17,\"decision\":\"downgrade_refused\"}\n");
  EXPECT_TRUE(ReplyIsOk(FormatPipeReply(fresh)));
  EXPECT_FALSE(ReplyIsOk(FormatPipeReply(full)));
  // The string "true" is not the boolean true, and text that is not JSON counts as a refusal
  // instead of raising an error.
  EXPECT_FALSE(ReplyIsOk("{\"ok\":\"true\"}"));
  EXPECT_FALSE(ReplyIsOk("garbage"));
}

// 12:00:00 is 43200 s into the day.
TEST(TargetDecisions, Table) {
  // The active version is compared before the status: asking for what is already installed answers
  // already_installed even while another version downloads.
  const AppVersion active{1, 0, 0};
  const AppVersion target{1, 4, 2};
  StatusRecord failed;
  failed.state = UpdaterState::failed;
  failed.target_version = target;
  failed.failure_code = "sha256_mismatch";
  failed.updated_at = 43200;
  // An interrupted attempt says nothing against the package, so it starts again at once: one
  // second after the failure is enough in the table.
  StatusRecord interrupted = failed;
  interrupted.failure_code = "interrupted";
  StatusRecord other_failed = failed;
  other_failed.target_version = AppVersion{1, 4, 1};
  // A running download holds off any request in the table that would otherwise start, even for
  // another version, whereas waiting for a user's download holds off just the same version.
  StatusRecord downloading;
  downloading.state = UpdaterState::downloading;
  downloading.target_version = AppVersion{1, 4, 1};
  StatusRecord waiting;
  waiting.state = UpdaterState::needs_user_download;
  waiting.target_version = target;
  StatusRecord waiting_other = waiting;
  waiting_other.target_version = AppVersion{1, 4, 1};
  using U = TargetUrgency;
  using D = TargetDecisionKind;
  struct Case {
    std::string name;
    StatusRecord status;
    std::optional<AppVersion> active;
    AppVersion requested;
    TargetUrgency urgency;
    std::int64_t now;
    TargetDecisionKind decision;
  };
  // The wait after a failure depends on the urgency, 300 s for required and 3600 s for eager, and
  // ends on the second: at 299 s the answer is backing_off, at 300 s it is start. It applies to
  // the version that failed. A failure stamped 60 s ahead gives an elapsed time of -60, which is
  // below the wait and so still backs off.
  const Case cases[] = {
      {"the active version, while another downloads", downloading, target, target, U::Eager, 0, D::already_installed},
      {"older than the active one", StatusRecord{}, AppVersion{2, 0, 0}, target, U::Eager, 0, D::downgrade_refused},
      {"no active version", StatusRecord{}, std::nullopt, target, U::Eager, 0, D::start},
      {"waiting for this target's user download", waiting, active, target, U::Eager, 0, D::in_progress},
      {"waiting for another target's", waiting_other, active, target, U::Eager, 0, D::start},
      {"an attempt running", downloading, active, target, U::Required, 0, D::in_progress},
      {"required at 12:04:59", failed, active, target, U::Required, 43200 + 299, D::backing_off},
      {"required at 12:05:00", failed, active, target, U::Required, 43200 + 300, D::start},
      {"eager at 12:59:59", failed, active, target, U::Eager, 43200 + 3599, D::backing_off},
      {"eager at 13:00:00", failed, active, target, U::Eager, 43200 + 3600, D::start},
      {"after interrupted", interrupted, active, target, U::Eager, 43201, D::start},
      {"another version failed", other_failed, active, target, U::Eager, 43201, D::start},
      {"failure stamped in the future", failed, active, target, U::Eager, 43200 - 60, D::backing_off},
  };
  for (const auto& c : cases) {
    // Compares the names and not the enum values, so that a failed row prints readable words.
    EXPECT_EQ(TargetDecisionName(TargetDecision(c.status, c.active, c.requested, c.urgency, c.now)),
              TargetDecisionName(c.decision))
        << c.name;
  }
}

}  // namespace
}  // namespace ovelin::updater
