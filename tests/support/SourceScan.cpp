/*
 * Loads the C++ files of a tree with their comments overwritten by spaces, so that a text search
 * meets only code. The blanked text has the same length and line breaks as the file, which lets
 * lineAt() turn an offset found in it into the file's own line. The list is sorted because
 * directory iteration promises no order.
 */
#include "support/SourceScan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

std::string withoutComments(const std::string& source)
{
    std::string out = source;
    const std::size_t n = source.size();
    std::size_t i = 0;
    // Blanks the half-open range from `from` to `to` in the copy only; the scan reads `source`, so
    // it never sees its own changes.
    auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < n; ++k) {
            if (out[k] != '\n')
                out[k] = ' ';
        }
    };
    while (i < n) {
        const char c = source[i];
        if (c == '/' && i + 1 < n && source[i + 1] == '/') {
            const std::size_t end = source.find('\n', i);
            blank(i, end == std::string::npos ? n : end);
            i = end == std::string::npos ? n : end;
        } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
            const std::size_t end = source.find("*/", i + 2);
            // A block comment that is never closed runs to the end of the text.
            const std::size_t stop = end == std::string::npos ? n : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == 'R' && i + 1 < n && source[i + 1] == '"'
            && (i == 0 || !(std::isalnum(static_cast<unsigned char>(source[i - 1])) || source[i - 1] == '_')
                || source[i - 1] == 'u' || source[i - 1] == '8' || source[i - 1] == 'L' || source[i - 1] == 'U')) {
            // An R that ends a longer name does not get here, but one after an encoding prefix
            // such as u8 does. For R"x(a"b)x" the delimiter is x, so the search is for )x" and the
            // quote after a does not end the literal.
            const std::size_t open = source.find('(', i + 2);
            if (open == std::string::npos)
                break;
            const std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = source.find(close, open + 1);
            i = end == std::string::npos ? n : end + close.size();
        } else if (c == '"' || c == '\'') {
            std::size_t k = i + 1;
            // A backslash takes the next character with it, so \" does not close the string.
            // Stopping at a newline keeps an unpaired quote from swallowing the lines after it.
            while (k < n && source[k] != c && source[k] != '\n')
                k += source[k] == '\\' ? 2 : 1;
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

std::vector<SourceFile> sourceFiles(const std::string& root)
{
    namespace fs = std::filesystem;
    std::vector<SourceFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h"))
            continue;
        std::ifstream in(path, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        files.push_back({ fs::relative(path, root).string(), withoutComments(buffer.str()) });
    }
    std::sort(files.begin(), files.end(),
        [](const SourceFile& a, const SourceFile& b) { return a.relativePath < b.relativePath; });
    return files;
}

int lineAt(const std::string& text, std::size_t offset)
{
    return int(std::count(text.begin(), text.begin() + std::ptrdiff_t(std::min(offset, text.size())), '\n')) + 1;
}

}
