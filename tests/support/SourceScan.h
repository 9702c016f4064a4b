#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A C++ source file of a tree, with its comments blanked out (newlines kept, so offsets still give
// the line). String, character and raw string literals are kept as they are, so a "//" inside a text
// is not a comment.
struct SourceFile {
    std::string relativePath;
    std::string text;
};

std::string withoutComments(const std::string& source);

// Every .cpp and .h under `root`, comments blanked out, in path order.
std::vector<SourceFile> sourceFiles(const std::string& root);

// The 1-based line of `offset` in `text`.
int lineAt(const std::string& text, std::size_t offset);

}
