#pragma once

#include "devtools/CommandFile.h"
#include "devtools/PictureWork.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class GrokSessionLog;
class IslandController;

// The self-test's pictures and dumps, written below the self-test folder for a script to look at: the
// cat in every state with a contact sheet ("cat3d"), the chat widget over live and fixed data ("chat"),
// and the data behind one session row's detail page ("termdetail/dump.json"). One of them shows a
// large live cat in a window of its own. Files are the user's alone, like everything in the folder.
// Main thread only.
class SelfTestShots {
public:
    using Handler = std::function<void(IslandController&, const CommandFile::Command&)>;
    // One picture of the contact sheet and the line under it.
    using Shot = std::pair<QString, QImage>;

    // `folder` is the self-test folder.
    explicit SelfTestShots(std::string folder);
    ~SelfTestShots();

    // Adds "catshot", "catbig", "chat-shot" and "term-dump" to a dispatcher table.
    void addCommands(std::map<QString, Handler>& handlers);

    // "cat-<state>.png" for every state, "gallery-still.png" and "icon-vs-cat.png", drawn a cat a turn
    // after the pictures queued before; logs "catshot -> " and the folder once all are written.
    void writeCatShots(IslandController& c);
    // Closes any big cat; with `show`, opens a new one near the top of the island's screen.
    void showBigCat(IslandController& c, bool show);
    QWidget* bigCatWindow() const { return m_bigCat.data(); }
    // The chat widget's six pictures; nothing without the chat widget. Logs "chat-shot " and the folder.
    void writeChatShots(IslandController& c);
    // "termdetail/dump.json" of a session row, after a fresh read of a Grok session's log; logs
    // "term-dump " and the row.
    void dumpTerminal(IslandController& c, std::uint32_t row, GrokSessionLog& grok);

    // The contact sheet: four cells a row, 1280 points wide, 250 points a row, at 2 pixels per point.
    static QImage contactSheet(const std::vector<Shot>& shots);

    // The picture work of the commands, in the order they came; the gallery's as well.
    PictureWork& pictures() { return m_pictures; }

private:
    std::string m_folder;
    QPointer<QWidget> m_bigCat;
    PictureWork m_pictures;
};
