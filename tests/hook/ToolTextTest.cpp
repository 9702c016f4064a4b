/*
 * Checks the two short texts made from a tool call's JSON input. toolSummary picks a Chinese
 * phrase by the tool's name and adds a file name or command where the input has one, while
 * hookToolTarget ignores the tool and names just the thing acted on, or gives no value. Both
 * suites are tables whose inputs are JSON text, parsed in the test body.
 */
#include "hook/ToolText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using Json = nlohmann::json;

namespace {

struct SummaryCase {
    const char* name;
    std::string tool;
    std::string input;
    std::string summary;
};

void PrintTo(const SummaryCase& c, std::ostream* os)
{
    *os << c.name;
}

class ToolSummary : public testing::TestWithParam<SummaryCase> { };

TEST_P(ToolSummary, Describes)
{
    EXPECT_EQ(ToolText::toolSummary(GetParam().tool, Json::parse(GetParam().input)), GetParam().summary);
}

// Tool names match exactly: "write" is known as well as "Write", but "bash" is not "Bash" and
// comes back unchanged. A path that is missing, empty or not text selects the phrase without a
// name. For commands, empty leading lines are skipped, yet a line of blanks counts as the first
// line and trims to nothing, hence "运行 " for "   \nls".
INSTANTIATE_TEST_SUITE_P(Tools, ToolSummary,
    testing::Values(SummaryCase { "editWithFile", "Edit", R"({"file_path":"/w/src/main.cpp"})", "编辑 main.cpp" },
        SummaryCase { "editWithoutFile", "MultiEdit", R"({})", "编辑文件" },
        SummaryCase { "editEmptyPath", "search_replace", R"({"file_path":""})", "编辑文件" },
        SummaryCase { "pathWithTrailingSlash", "Edit", R"({"file_path":"/w/dir/"})", "编辑 dir" },
        SummaryCase { "writeLowerCase", "write", R"({"file_path":"notes.md"})", "写入 notes.md" },
        SummaryCase { "writeWithoutFile", "Write", R"({"file_path":3})", "写文件" },
        SummaryCase { "bashFirstLineCut", "Bash",
            R"({"command":"\n\n  echo aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\nsecond"})",
            "运行 echo aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa…" },
        SummaryCase { "bashBlankFirstLine", "Bash", R"({"command":"   \nls"})", "运行 " },
        SummaryCase { "bashWithoutCommand", "run_terminal_command", R"({})", "运行 " },
        SummaryCase { "read", "Read", R"({"file_path":"/etc/hosts"})", "读 hosts" },
        SummaryCase { "readWithoutFile", "read_file", R"({"target_file":"x"})", "读文件" },
        SummaryCase { "search", "Glob", R"({"pattern":"*.cpp"})", "搜索" },
        SummaryCase { "web", "WebSearch", R"({"query":"x"})", "查网页" },
        SummaryCase { "subagent", "Task", R"({})", "派子代理" },
        SummaryCase { "otherToolIsItsName", "TodoWrite", R"({})", "TodoWrite" },
        SummaryCase { "caseMatters", "bash", R"({"command":"ls"})", "bash" },
        SummaryCase { "noTool", "", R"({})", "" }),
    testing::PrintToStringParamName());

struct TargetCase {
    const char* name;
    std::string input;
    // No value means that the input names nothing usable, which differs from an empty text.
    std::optional<std::string> target;
};

void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.name;
}

class ToolTarget : public testing::TestWithParam<TargetCase> { };

TEST_P(ToolTarget, Names)
{
    EXPECT_EQ(ToolText::hookToolTarget(Json::parse(GetParam().input)), GetParam().target);
}

// Five characters over the 60 that a target may keep.
const std::string sixtyFive(65, 'x');
// Each of these characters takes three bytes in UTF-8, so the text is 210 bytes long and its first
// 60 characters are 180. A cut at 60 bytes would keep only 20 of them.
const std::string cjk70 = [] {
    std::string s;
    for (int i = 0; i < 70; ++i)
        s += "文";
    return s;
}();

// A file path wins over a command, an empty value falls through to the next key, and values that
// are not text count as missing. File names are cut without a mark, commands with "…".
INSTANTIATE_TEST_SUITE_P(Inputs, ToolTarget,
    testing::Values(TargetCase { "fileName", R"({"file_path":"/a/b/c.txt","command":"ls"})", "c.txt" },
        TargetCase { "targetFileWhenNoPath", R"({"file_path":"","target_file":"src/x.rs"})", "x.rs" },
        TargetCase { "longFileNameCutWithoutMark", R"({"file_path":"/d/)" + sixtyFive + R"("})", std::string(60, 'x') },
        TargetCase { "fileNameCutByCharacters", R"({"file_path":"/d/)" + cjk70 + R"("})", cjk70.substr(0, 60 * 3) },
        TargetCase { "commandFirstLine", R"({"command":"make -j8\nmake install"})", "make -j8" },
        TargetCase { "longCommandCutWithMark", R"({"command":")" + sixtyFive + R"("})", std::string(60, 'x') + "…" },
        TargetCase { "emptyCommandFallsToPattern", R"({"command":"","pattern":"TODO"})", "TODO" },
        TargetCase { "url", R"({"url":"https://example.com/a"})", "https://example.com/a" },
        TargetCase { "nonTextValuesIgnored", R"({"command":["ls"],"pattern":7})", std::nullopt },
        TargetCase { "nothing", R"({})", std::nullopt }),
    testing::PrintToStringParamName());

}
