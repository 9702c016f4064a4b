/*
 * Checks how agent sessions, approval requests, approval decisions and the approval configuration
 * turn into JSON and back. Sessions, requests and decisions are read strictly, so a missing
 * required field or a wrong type leaves the optional empty, while the configuration falls back
 * field by field. The strict session cases start from one valid text and change a single piece of
 * it, so a refusal can be traced to that piece. The encoders are held to exact bytes, key order
 * and escaped slashes included.
 */
#include "records/AgentSession.h"
#include "records/ApprovalConfig.h"
#include "records/ApprovalRequest.h"

#include <gtest/gtest.h>

namespace {

// The table below edits this by literal match, so key order, spacing and number spelling here must
// stay in step with it. The optional promptId and turnStarted are left out, which lets single
// cases add them.
const std::string validSession
    = R"({"agent":"claude","cwd":"/w","detail":"","host":{},"id":"s1","pid":42,"prompt":"p","state":"running","tty":"/dev/pts/3","updated":1700000000.5})";

// Changes the first match alone. If the piece is not found, the expectation records a failure and
// the replace call throws std::out_of_range for the npos position, so a stale table entry cannot
// pass on unchanged JSON.
std::string replaceField(const std::string& json, const std::string& from, const std::string& to)
{
    std::string s = json;
    auto pos = s.find(from);
    EXPECT_NE(pos, std::string::npos) << from;
    s.replace(pos, from.size(), to);
    return s;
}

}

TEST(AgentSessionDecoding, ValidRecordDecodes)
{
    auto s = AgentSession::decode(validSession);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id, "s1");
    EXPECT_EQ(s->pid, 42);
    EXPECT_EQ(s->state, SessionState::running);
    // Exact comparison works because the fraction .5 has an exact binary form.
    EXPECT_EQ(s->updated, 1700000000.5);
    EXPECT_EQ(s->host, HostInfo {});
    EXPECT_FALSE(s->promptId);
}

// One edit of the valid session and whether the result may still decode. An empty replacement
// deletes the matched text.
struct DecodeCase {
    const char* name;
    std::string from;
    std::string to;
    bool decodes;
};

// GoogleTest finds this by argument type and shows the case name instead of the raw bytes of the
// struct.
void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class AgentSessionFieldTest : public testing::TestWithParam<DecodeCase> { };

TEST_P(AgentSessionFieldTest, DecodesStrictly)
{
    auto json = replaceField(validSession, GetParam().from, GetParam().to);
    EXPECT_EQ(AgentSession::decode(json).has_value(), GetParam().decodes) << json;
}

// Deleted pieces take their trailing comma along, so the text stays valid JSON and the refusal
// comes from the missing field, not from syntax. The pid 4294967295 would become -1 if cut to 32
// signed bits; it must be refused although -1 itself is accepted. A null optional counts as
// absent, but an optional of the wrong type spoils the whole record.
INSTANTIATE_TEST_SUITE_P(Fields, AgentSessionFieldTest,
    testing::Values(DecodeCase { "missingHost", R"("host":{},)", "", false },
        DecodeCase { "hostNull", R"("host":{})", R"("host":null)", false },
        DecodeCase { "hostWithIdentifiers", R"("host":{})", R"("host":{"tmuxPane":"%3","unknown":1})", true },
        DecodeCase { "hostIdentifierWrongType", R"("host":{})", R"("host":{"tmuxPane":3})", false },
        DecodeCase { "unknownState", R"("running")", R"("paused")", false },
        DecodeCase { "pidOutOfRange", R"("pid":42)", R"("pid":4294967295)", false },
        DecodeCase { "pidNegativeInRange", R"("pid":42)", R"("pid":-1)", true },
        DecodeCase { "pidFraction", R"("pid":42)", R"("pid":4.5)", false },
        DecodeCase { "pidAsText", R"("pid":42)", R"("pid":"42")", false },
        DecodeCase { "missingRequiredText", R"("tty":"/dev/pts/3",)", "", false },
        DecodeCase { "nullRequiredText", R"("tty":"/dev/pts/3")", R"("tty":null)", false },
        DecodeCase { "updatedAsText", R"("updated":1700000000.5)", R"("updated":"now")", false },
        DecodeCase { "updatedWhole", R"("updated":1700000000.5)", R"("updated":1700000000)", true },
        DecodeCase { "nullOptional", R"("prompt":"p",)", R"("prompt":"p","promptId":null,)", true },
        DecodeCase { "optionalWrongType", R"("prompt":"p",)", R"("prompt":"p","turnStarted":"x",)", false },
        DecodeCase { "unknownKeysIgnored", R"("prompt":"p",)", R"("prompt":"p","extra":[1,2],)", true },
        DecodeCase { "escapedSlashes", R"("/w")", R"("\/w")", true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AgentSessionDecoding, NonObjectsAndBrokenTextAreAbsent)
{
    // "{}" is a proper object and fails for its missing fields, while the others are not objects
    // or not JSON at all.
    for (std::string bytes : { "", "{}", "[]", "null", "42", "\"x\"", "{\"id\":", "\xff\xfe" })
        EXPECT_FALSE(AgentSession::decode(bytes)) << bytes;
}

TEST(AgentSessionEncoding, ExactBytesSortedCompactWithoutAbsentOptionals)
{
    AgentSession s;
    s.id = "会话/1";
    s.agent = "grok";
    s.pid = 7;
    s.tty = "/dev/pts/1";
    s.cwd = "/home/u";
    s.state = SessionState::waiting;
    s.detail = "Edit a.txt";
    s.prompt = "fix \"it\"";
    s.updated = 1700000000.25;
    s.host.tmuxPane = "%1";
    s.turnStarted = 1700000000.0;
    // Keys come out sorted whatever the order of assignment, "/" is written as "\/", and a whole
    // number of seconds keeps its ".0". The unset promptId leaves no key behind, not even a null.
    EXPECT_EQ(s.encode(),
        R"({"agent":"grok","cwd":"\/home\/u","detail":"Edit a.txt","host":{"tmuxPane":"%1"},"id":"会话\/1","pid":7,)"
        R"("prompt":"fix \"it\"","state":"waiting","tty":"\/dev\/pts\/1","turnStarted":1700000000.0,"updated":1700000000.25})");
    EXPECT_EQ(AgentSession::decode(s.encode()), s);
}

TEST(AgentSessionEncoding, InvalidUtf8IsReplacedNotThrown)
{
    AgentSession s;
    s.id = "x";
    // The byte 0xFF cannot occur in UTF-8. It comes back as U+FFFD, so for such text the round
    // trip gives a readable record but not the original bytes.
    s.cwd = "/bad\xff";
    std::string bytes;
    ASSERT_NO_THROW(bytes = s.encode());
    auto back = AgentSession::decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cwd, "/bad\uFFFD");
}

TEST(SessionStateRank, OrdersByUrgency)
{
    // Four strict steps between the fixed ends 4 and 0 leave 3, 2 and 1 for error, running and
    // done when ranks are whole numbers. A new state in between would move the ends checked below.
    EXPECT_GT(rank(SessionState::waiting), rank(SessionState::error));
    EXPECT_GT(rank(SessionState::error), rank(SessionState::running));
    EXPECT_GT(rank(SessionState::running), rank(SessionState::done));
    EXPECT_GT(rank(SessionState::done), rank(SessionState::idle));
    EXPECT_EQ(rank(SessionState::idle), 0);
    EXPECT_EQ(rank(SessionState::waiting), 4);
}

TEST(ApprovalRequestRecord, RoundTripsAndRequiresFields)
{
    ApprovalRequest r;
    r.id = "req";
    r.session = "s";
    r.agent = "claude";
    r.tool = "Bash";
    r.kind = "shell";
    r.cwd = "/w";
    // An empty required text is still a value and is written as "", unlike an unset optional,
    // whose key disappears.
    r.tty = "";
    r.pid = 9;
    r.command = "ls";
    r.created = 12.5;
    EXPECT_EQ(r.encode(),
        R"({"agent":"claude","command":"ls","created":12.5,"cwd":"\/w","host":{},"id":"req","kind":"shell","pid":9,"session":"s","tool":"Bash","tty":""})");
    EXPECT_EQ(ApprovalRequest::decode(r.encode()), r);
    EXPECT_FALSE(ApprovalRequest::decode(R"({"id":"req"})"));

    // A text the hook did not read is marked, and only then: other files stay as they were.
    r.command.reset();
    r.textOmitted = true;
    EXPECT_EQ(r.encode(),
        R"({"agent":"claude","created":12.5,"cwd":"\/w","host":{},"id":"req","kind":"shell","pid":9,"session":"s","textOmitted":true,"tool":"Bash","tty":""})");
    EXPECT_EQ(ApprovalRequest::decode(r.encode()), r);
    // An explicit false reads the same as a missing key, although the encoder leaves the key out
    // when the flag is not set.
    auto unmarked = ApprovalRequest::decode(
        R"({"agent":"claude","created":12.5,"cwd":"\/w","host":{},"id":"req","kind":"shell","pid":9,"session":"s","textOmitted":false,"tool":"Bash","tty":""})");
    ASSERT_TRUE(unmarked);
    EXPECT_FALSE(unmarked->textOmitted);
    // The flag is optional but not loosely typed: a text in its place refuses the request.
    EXPECT_FALSE(ApprovalRequest::decode(
        R"({"agent":"claude","created":12.5,"cwd":"\/w","host":{},"id":"req","kind":"shell","pid":9,"session":"s","textOmitted":"yes","tool":"Bash","tty":""})"));
}

TEST(ApprovalDecisionRecord, AllowIsRequired)
{
    auto allow = ApprovalDecision::decode(R"({"allow": true})");
    ASSERT_TRUE(allow);
    EXPECT_TRUE(allow->allow);
    EXPECT_FALSE(allow->reason);
    EXPECT_FALSE(ApprovalDecision::decode(R"({"reason": "x"})"));
    // The number 1 does not count as true, so an approval cannot come from a type conversion.
    EXPECT_FALSE(ApprovalDecision::decode(R"({"allow": 1})"));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((ApprovalDecision { false, "no" }).encode(), R"({"allow":false,"reason":"no"})");
    EXPECT_EQ((ApprovalDecision { true, std::nullopt }).encode(), R"({"allow":true})");
}

// A configuration text and the two modes a reader must end up with after all fallbacks.
struct ConfigCase {
    const char* name;
    std::string json;
    ApprovalMode edits;
    ApprovalMode shell;
};

void PrintTo(const ConfigCase& c, std::ostream* os)
{
    *os << c.name;
}

class ApprovalConfigReadTest : public testing::TestWithParam<ConfigCase> { };

TEST_P(ApprovalConfigReadTest, ReadsLeniently)
{
    // Text that is not a JSON object gives no configuration and takes the defaults here; an object
    // with bad fields reaches its fallbacks inside decode.
    auto c = ApprovalConfig::decode(GetParam().json).value_or(ApprovalConfig {});
    EXPECT_EQ(c.editsMode, GetParam().edits);
    EXPECT_EQ(c.shellMode, GetParam().shell);
}

// Each mode is settled by itself: a known mode name wins, then the older boolean, where false
// means off and true means follow, then follow. With shellMode "x" and shell false the name is
// unknown, so the boolean decides and gives off.
INSTANTIATE_TEST_SUITE_P(Files, ApprovalConfigReadTest,
    testing::Values(ConfigCase { "legacyFalse", R"({"edits": false})", ApprovalMode::off, ApprovalMode::follow },
        ConfigCase { "modeBeatsLegacy", R"({"editsMode": "always", "edits": false})", ApprovalMode::always,
            ApprovalMode::follow },
        ConfigCase { "unknownModeFallsToLegacy", R"({"editsMode": "sometimes", "edits": true})", ApprovalMode::follow,
            ApprovalMode::follow },
        ConfigCase { "unknownModeLegacyFalse", R"({"shellMode": "x", "shell": false})", ApprovalMode::follow,
            ApprovalMode::off },
        ConfigCase {
            "modeWrongType", R"({"shellMode": 1, "shell": "yes"})", ApprovalMode::follow, ApprovalMode::follow },
        ConfigCase { "bothAlways", R"({"editsMode":"always","shellMode":"always"})", ApprovalMode::always,
            ApprovalMode::always },
        ConfigCase { "array", R"([1,2])", ApprovalMode::follow, ApprovalMode::follow },
        ConfigCase { "notJson", "{", ApprovalMode::follow, ApprovalMode::follow }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ApprovalConfigRecord, WritesAllFourKeys)
{
    auto c = ApprovalConfig::decode(R"({"edits": false})");
    ASSERT_TRUE(c);
    // The older booleans are written beside the modes, off as false and follow as true. The absent
    // shell setting is filled in as well, so the output names all four keys even when the input
    // had one.
    EXPECT_EQ(c->encode(), R"({"edits":false,"editsMode":"off","shell":true,"shellMode":"follow"})");
    EXPECT_FALSE(ApprovalConfig::decode("[]"));
}

TEST(ApprovalConfigRecord, ModesAndChoices)
{
    // Off is presented as follow, which fits the list of two choices checked below although there
    // are three modes.
    EXPECT_EQ(shown(ApprovalMode::off), ApprovalMode::follow);
    EXPECT_EQ(shown(ApprovalMode::always), ApprovalMode::always);
    // The flag picks between the two modes: true gives the second initialiser, false the first.
    EXPECT_EQ((ApprovalConfig { ApprovalMode::always, ApprovalMode::off }).mode(true), ApprovalMode::off);
    EXPECT_EQ((ApprovalConfig { ApprovalMode::always, ApprovalMode::off }).mode(false), ApprovalMode::always);
    EXPECT_EQ(ApprovalModes::choices.size(), 2u);
    EXPECT_EQ(ApprovalConfig {}, (ApprovalConfig { ApprovalMode::follow, ApprovalMode::follow }));
}
