#pragma once

#include "widgets/WidgetContext.h"

#include <cstdint>
#include <set>
#include <vector>

// What laying out the session rows reads of a terminals input while neither an approval card nor the
// detail page is placed: the count, the rows, the rows kept on two lines and the scroll, with a row's
// running time by the whole seconds it shows. Two inputs that read alike lay the rows out alike. A card
// or the page is laid out from much more of the input, the wall clock among it: an input with either
// never reads alike.
class TerminalRowsRead {
public:
    TerminalRowsRead() = default;
    explicit TerminalRowsRead(const TerminalsInput& input);

    bool sameAs(const TerminalsInput& input) const;

    // Whether the input places neither a card nor the page.
    static bool plain(const TerminalsInput& input);

private:
    bool m_plain = false;
    int m_count = 0;
    std::vector<Piece> m_pieces;
    std::set<std::uint32_t> m_protectedIDs;
    double m_scroll = 0;
};
