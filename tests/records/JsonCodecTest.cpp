#include "records/JsonCodec.h"

#include <gtest/gtest.h>

using records::parseJson;

namespace {

std::string nested(int depth, const char* open = "[", const char* close = "]")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

struct NestingCase {
    const char* name;
    std::string text;
    bool parses;
};

void PrintTo(const NestingCase& c, std::ostream* os)
{
    *os << c.name;
}

class Nesting : public testing::TestWithParam<NestingCase> { };

TEST_P(Nesting, DeepDocumentsAreRefusedAtParseTime)
{
    EXPECT_EQ(parseJson(GetParam().text).has_value(), GetParam().parses);
}

INSTANTIATE_TEST_SUITE_P(Documents, Nesting,
    testing::Values(NestingCase { "arraysAtTheCap", nested(records::maxJsonDepth), true },
        NestingCase { "arraysOneBeyond", nested(records::maxJsonDepth + 1), false },
        // Copying or writing this one overflowed the stack of the status-line program.
        NestingCase { "hundredThousandArrays", nested(100000), false },
        NestingCase { "objectsOneBeyond", "{\"a\":" + nested(records::maxJsonDepth, "[", "]") + "}", false },
        NestingCase { "bracketsInsideStringsDoNotCount", "[\"" + nested(1000) + "\"]", true },
        NestingCase { "escapedQuoteKeepsStringOpen", "[\"\\\"" + nested(1000) + "\"]", true },
        NestingCase { "unbalancedIsStillRefusedByTheParser", nested(3).substr(0, 4), false }),
    testing::PrintToStringParamName());

}
