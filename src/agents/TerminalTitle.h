#pragma once

#include <QString>

// A terminal title read for a session row: the short name to show, whether an agent's spinner was in
// it, and the foreground program.
struct TerminalLabel {
    QString title;
    bool busy = false;
    // The text after "▸" in the process part; empty when unknown.
    QString program;

    bool operator==(const TerminalLabel&) const = default;
};

// Terminal window titles are parts joined by " — ": the working folder, what the running program set
// (agents put their status there, often behind a Braille spinner), the process ("zsh ▸ claude") and
// the size ("120×40"). Titles without that shape (session titles of synthetic rows among them) come
// out whole.
namespace TerminalTitle {

// Pure; any thread. Runs for every row on every frame, so it stays cheap.
TerminalLabel parse(const QString& title);

}
