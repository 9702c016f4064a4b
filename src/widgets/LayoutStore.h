#pragma once

#include "widgets/LayoutModel.h"

#include <cstddef>
#include <optional>
#include <string>

class UserDefaults;

// The one file through which every island and the settings window share the arrangement:
// <Application Support>/Brightmoor/layout.json, whatever the data-folder override says. Nothing watches
// the file; islands notice each other's saves through revision(). Main thread, synchronous.
namespace LayoutStore {

// A larger file is damage, never something to read into memory.
inline constexpr std::size_t fileCap = 4u << 20;

// Read afresh on every call.
std::string url();

// The stored arrangement, with the one-time insertions of the chat, music and stickies widgets into a
// file that already existed (each decided once per user, through a key in `defaults`). Never fails:
// anything unreadable gives LayoutModel::standard(). An undecodable file is moved aside, never lost; a
// file that cannot be read or moved aside is left alone, and no save replaces it during this run.
LayoutModel load(UserDefaults& defaults);
LayoutModel load();

// Counts the save, then writes the model; a failed write is absorbed (the model in memory keeps the
// change, and the next save tries again).
void save(const LayoutModel& model);

// Saves of this process, including those inside load(); 0 at start.
int revision();
// The model of the last save of this run. Another island that sees the revision move takes this rather
// than the file, so a write that failed cannot undo the change a moment later.
std::optional<LayoutModel> lastSaved();
// What an island reloads when the revision moved: the last saved model, else the file.
LayoutModel latest(UserDefaults& defaults);

// Forgets the revision, the last saved model and the files this run must not replace; for tests.
void reset();

}
