#include "widgets/TerminalRowsRead.h"

#include "foundation/DisplayText.h"

TerminalRowsRead::TerminalRowsRead(const TerminalsInput& input)
    : m_plain(plain(input))
{
    if (!m_plain)
        return;
    m_count = input.count;
    m_pieces = input.pieces;
    m_protectedIDs = input.protectedIDs;
    m_scroll = input.scroll;
}

bool TerminalRowsRead::plain(const TerminalsInput& input)
{
    // As the placement decides whether it places the card and the page.
    return !input.approval && !(input.detailPiece && (input.detailID || input.detailT > 0.001));
}

bool TerminalRowsRead::sameAs(const TerminalsInput& input) const
{
    if (!m_plain || !plain(input))
        return false;
    if (input.count != m_count || input.scroll != m_scroll || input.protectedIDs != m_protectedIDs
        || input.pieces.size() != m_pieces.size())
        return false;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& was = m_pieces[i];
        const Piece& now = input.pieces[i];
        if (was == now)
            continue;
        // A new fraction of a second lays out the same row.
        if (!was.elapsed || !now.elapsed || durationSeconds(*was.elapsed) != durationSeconds(*now.elapsed))
            return false;
        Piece aligned = now;
        aligned.elapsed = was.elapsed;
        if (!(aligned == was))
            return false;
    }
    return true;
}
