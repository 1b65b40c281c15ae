// What every recognition reader takes in of the words it is sent (both
// providers' transcript frames, and a sync slice's reply): the control
// characters the pipeline owns never come from outside, and no outside
// character may reorder what the user sees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/http/http_client.h"
#include "corvane/records/models.h"
#include "corvane/stt/assembly/text_delta_frame.h"
#include "corvane/stt/sync/emission_order.h"
#include "corvane/stt/sync/slice_request.h"
#include "corvane/stt/token_emitter.h"

namespace corvane {
namespace {

using base::Json;
using namespace std::string_literals;

TEST(ProviderText, EveryReaderDropsControlAndBidirectionalCharactersWithoutJoiningWords) {
  struct Case {
    const char* name;
    std::u32string sent;
    std::u32string taken;
  };
  const std::vector<Case> cases{
      {"a list sentinel's tag stays a word of its own", U"mebasun \x02LSTART\x03pobazan"s, U"mebasun LSTART pobazan"s},
      {"an item sentinel", U"one\x02LITEM\x1f" U"3\x03two"s, U"one LITEM 3 two"s},
      {"NUL, BEL and an escape sequence", U"left\x00\x07 knee\x1b[2Jpain"s, U"left knee [2Jpain"s},
      {"C1 controls and DEL", U"a\u0085b\u009bc\x7f"s, U"a b c"s},
      {"a control beside white space adds none", U"a \x01 b\x02\n"s, U"a  b\n"s},
      {"the line feed the pipeline owns stays", U"first\nsecond"s, U"first\nsecond"s},
      {"a carriage return before it goes", U"first\r\nsecond\rthird"s, U"first\nsecond third"s},
      {"bidirectional overrides and isolates go without a space", U"dose \u202e05\u202c mg \u2066x\u2069y\u202a"s,
       U"dose 05 mg xy"s},
      {"marks that reorder nothing stay", U"a\u200eb\u00e9"s, U"a\u200eb\u00e9"s},
      {"only controls", U"\x02\x03\u202e"s, U""s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sent = base::u32_to_utf8(c.sent);
    const Json frame = Json{{"type", "text_delta"}, {"text", sent}, {"final_text", sent}, {"turn_order", 1}};
    const TextDeltaReading appended = read_appended_text_delta(frame);
    if (c.taken.empty()) {
      EXPECT_TRUE(appended.segments.empty());
    } else {
      ASSERT_EQ(appended.segments.size(), 1u);
      EXPECT_EQ(appended.segments[0], c.taken);
    }
    const assembly::TextDeltaFrame turn = assembly::read_text_delta_frame(frame);
    EXPECT_EQ(turn.text, c.taken);
    EXPECT_EQ(turn.final_text, c.taken);
    // A slice reply's words are trimmed as well, and the slice's token
    // carries them as read.
    const base::log::Capture quiet;
    const std::optional<SliceReply> slice =
        read_slice_reply(HttpResponse{.status = 200, .body = Json{{"text", sent}}.dump()}, 1, CloseReason::hard_pause,
                         0.0, Json::object());
    ASSERT_TRUE(slice.has_value());
    EXPECT_EQ(base::utf8_to_u32(slice->text), base::unicode::strip(c.taken));
    EXPECT_EQ(sync_slice_token("s", slice->text, false, slice->pre_inject).text, base::unicode::strip(c.taken));
  }
}

}  // namespace
}  // namespace corvane
