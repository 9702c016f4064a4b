#pragma once

#include <QString>

// Outside text (a command, a path, a line of a file an agent is about to change) as the island draws it
// on one line, so that what the user reads is what the text holds, in the order it holds it:
// - a tab becomes four spaces; the other control characters (C0, DEL, C1) and the line and paragraph
//   separators become one blank each, so a carriage return or an escape cannot break the row;
// - the invisible characters that reorder text or hide a difference (bidi embeddings, overrides,
//   isolates and marks, zero-width spaces and joiners, the word joiner, the byte-order mark, the soft
//   hyphen, tag characters) become marks that name them, "⟨U+202E⟩". Drawn as they are, "echo
//   \u202Eevil" reads "echo live".
// A zero-width joiner between two pictographs stays, as do tag characters after one: they only join an
// emoji sequence (👩‍💻, a subdivision flag) into one picture, which is what it shows.
// A text that needs none of this comes back as it is, shared. Applying it twice changes nothing more.
QString visibleLine(const QString& text);
