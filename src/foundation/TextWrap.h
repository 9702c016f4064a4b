#pragma once

#include <QFont>
#include <QString>
#include <vector>

// The text broken into lines no wider than maxWidth in the font, at most maxLines of them: breaks fall
// where the Unicode line-breaking rules allow (never between two Korean syllables, whose words are
// spaced) and at every line feed, a word wider than a whole line is
// broken between user-perceived characters, and spaces at a break go with the line they end. When text
// is left over, the last line ends in "…". Widths come from measureText, so a line fits exactly when
// it measures as fitting. Empty when the text is empty or no line is allowed. A listening check
// (TextCuts) hears of a text that lost its end or had a word broken.
std::vector<QString> wrapLines(const QString& text, const QFont& font, double maxWidth, int maxLines);

// The lines wrapLines gives without a limit on their number, and whether a word wider than the line
// had to be broken between characters. For trying a layout out: a listening check hears of nothing.
struct WrapTrial {
    std::vector<QString> lines;
    bool splitsWord = false;
};
WrapTrial tryWrap(const QString& text, const QFont& font, double maxWidth);
