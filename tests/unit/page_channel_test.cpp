/*
 * Checks the way of a page's message from text to reply: lone surrogate escapes are replaced, the
 * text is parsed under a depth limit, and the channel answers it, reports an error or hands it on
 * by its kind. The first tests call the replacing and parsing steps directly; the fixture tests
 * pass whole lines to a channel with an echo command and compare what it sends. A message refused
 * for its depth keeps its top-level id and kind, which lets the channel answer the right
 * invocation.
 */
#include "shell/page_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_app.h"

namespace tessaly {
namespace {

// Valid JSON exactly that many levels deep: 2 gives [[]].
std::string nested_array(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(LoneSurrogateEscapes, BecomeTheReplacementCharacter) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {R"("C:\\\ud800")", R"("C:\\\ufffd")"},
        {R"("\udc00x")", R"("\ufffdx")"},                 // a low half alone
        {R"("\ud800\ud800")", R"("\ufffd\ufffd")"},       // two high halves
        {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},       // a pair stays
        {R"("\\ud800")", R"("\\ud800")"},                 // an escaped backslash, then letters
        {R"("\"\ud800")", R"("\"\ufffd")"},               // an escaped quote does not end the string
        {R"({"a":"\u0041"})", R"({"a":"\u0041"})"},
        {R"("\ud800)", R"("\ufffd)"},                      // cut short: left for the parser to refuse
        {R"("\u12")", R"("\u12")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(replace_lone_surrogate_escapes(c.text), c.expected);
    }
}

TEST(ParsePageMessage, RefusesDeepNestingButKeepsTheTopLevel) {
    // Exactly at the limit is accepted; the check further down with one level more is refused.
    const PageMessage limit = parse_page_message(nested_array(kMaxMessageDepth));
    EXPECT_FALSE(limit.refusal);

    // The id and kind must survive 30000 levels of nesting in args, or the refusal could not be
    // sent as an answer to invocation 7.
    const PageMessage deep =
        parse_page_message(R"({"kind":"invoke","id":7,"cmd":"x","args":)" + nested_array(30000) + "}");
    ASSERT_TRUE(deep.refusal);
    EXPECT_EQ(*deep.refusal, "message is nested more than 64 levels deep");
    EXPECT_EQ(deep.value["id"], 7);
    EXPECT_EQ(deep.value["kind"], "invoke");

    EXPECT_TRUE(parse_page_message(nested_array(kMaxMessageDepth + 1)).refusal);
    EXPECT_TRUE(parse_page_message("{\"kind\":").refusal->starts_with("input is not JSON: "));
}

// The channel reads through nlohmann's callback reader itself; what it makes of
// each text is what Json::parse with the same depth limit makes of it.
TEST(ParsePageMessage, ReadsAsJsonParseWithTheDepthLimit) {
    // The reader passes the depth of the parent when a container opens, so the outermost one gets
    // 0. With a limit of 64, depths 0 to 63 pass and the 65th level is dropped.
    const auto limit_depth = [](int depth, Json::parse_event_t event, Json&) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        return !opens || depth < kMaxMessageDepth;
    };
    const std::string texts[] = {
        R"({"kind":"invoke","id":1,"cmd":"x","args":{"a":[1,2.5,-3e2,true,null,"\u00e9"]}})",
        nested_array(kMaxMessageDepth + 1),  // the top level dropped: null
        R"({"a":1} {"b":2})",                // more after the value
        R"({"a":1}])",
        R"([1,2)",
        R"({"a":})",
        "",
        " \t\n 7 \n",
        R"("\ud800")",                       // a lone half, escaped for the parser
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const PageMessage message = parse_page_message(text);
        // Malformed text makes Json::parse throw, and the refusal must then carry the same parser
        // message. Text that is only too deep does not throw, so there the values are compared and
        // the refusal is left to the test above.
        try {
            const Json expected = Json::parse(replace_lone_surrogate_escapes(text), limit_depth);
            EXPECT_EQ(message.value, expected);
        } catch (const Json::exception& e) {
            ASSERT_TRUE(message.refusal);
            EXPECT_EQ(*message.refusal, "input is not JSON: " + std::string(e.what()));
        }
    }
}

// Records what the channel sends and what reaches the command handler.
class PageChannelTest : public testing::Test {
protected:
    PageChannel channel{std::make_shared<fixtures::FakeApp>(),
                        [this](const std::shared_ptr<AppHandle>&, std::string_view cmd, const Json& args,
                               Responder responder) {
                            // False tells the channel that no such command exists, which it turns
                            // into "command nothing not found". For echo the answer's value is the
                            // parsed args, so the cases can see what parsing made of them.
                            if (cmd != "echo") return false;
                            responder.resolve(args);
                            return true;
                        },
                        [this](const Json& message) { sent.push_back(to_compact_text(message)); }};
    std::vector<std::string> sent;
};

TEST_F(PageChannelTest, AnswersEveryInvocationWhoseIdCanBeRead) {
    struct Case {
        std::string line;
        std::string expected;
    };
    // Only an invoke with a readable id gets an answer that bears the id; an unknown or absent
    // kind gets a plain error, even with an id. The array 100 deep reports its depth and not that
    // it is no object, so the refusal is looked at first.
    const Case cases[] = {
        {R"({"kind":"invoke","id":1,"cmd":"echo","args":{"selectedDir":"C:\\\ud800"}})",
         R"({"kind":"answer","id":1,"ok":true,"value":{"selectedDir":"C:\\�"}})"},
        {R"({"kind":"invoke","id":2,"cmd":"echo","args":)" + nested_array(30000) + "}",
         R"({"kind":"answer","id":2,"ok":false,"error":"message is nested more than 64 levels deep"})"},
        {R"({"kind":"invoke","id":3,"cmd":"nothing"})",
         R"({"kind":"answer","id":3,"ok":false,"error":"command nothing not found"})"},
        {R"({"kind":"invoke","id":4,"cmd":false})",
         R"({"kind":"answer","id":4,"ok":false,"error":"invalid invoke message: `cmd` must be a string"})"},
        {R"({"kind":"telepathy","id":5})", R"({"kind":"error","error":"unknown message kind: telepathy"})"},
        {R"([1,2])", R"({"kind":"error","error":"input is not a JSON object"})"},
        {R"({"id":6})", R"({"kind":"error","error":"message has no `kind`"})"},
        {nested_array(100), R"({"kind":"error","error":"message is nested more than 64 levels deep"})"},
    };
    for (const Case& c : cases) {
        // Cut short because one of the lines is over 60000 characters long.
        SCOPED_TRACE(c.line.substr(0, 80));
        // One channel serves all cases, so the list is emptied to count the replies to this line
        // alone.
        sent.clear();
        channel.receive(c.line);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], c.expected);
    }
}

TEST_F(PageChannelTest, HandsTheShellsOwnKindsToTheShell) {
    std::vector<Json> taken;
    // Without this registration the kind would be reported as unknown, like telepathy above. Once
    // it is registered the channel sends nothing itself, even though the message has an id; any
    // reply is up to the handler.
    channel.on_kind("asset", [&](const Json& message) { taken.push_back(message); });
    channel.receive(R"({"kind":"asset","id":9,"path":"/index.html"})");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0]["path"], "/index.html");
    EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace tessaly
