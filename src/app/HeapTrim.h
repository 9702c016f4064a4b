#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// Hands the heap's free pages back to the system now and then. glibc returns memory on its own only
// from the top of each heap: pages freed between live blocks (a frame's images, the data of sessions
// that ended) stay with the process. Images allocated and freed every frame (a few kilobytes to a few
// hundred) keep reusing warm heap pages instead of faulting fresh ones in.
namespace HeapTrim {

// Blocks this large or larger get a mapping of their own, which goes back to the system when they are
// freed: a whole-panel paint buffer, a widget snapshot, a decoded sound. glibc's own threshold starts
// at 128 KB but rises to the largest such block ever freed (up to 32 MB), after which those blocks come
// from the heap and leave megabytes there between trims. What a frame allocates is smaller: its pages
// stay warm in the heap.
constexpr int ownMappingBytes = 512 * 1024;

// Fixes the allocator's mapping threshold at ownMappingBytes; called once at start. Fixing it also keeps
// the threshold above which glibc shrinks a heap's top at its first 128 KB.
void configure();

// How often the running program trims: a few page faults per period for what is in use every frame
// (its pages come back on the next frame), a few milliseconds of the allocator's time.
constexpr int intervalMs = 10'000;

// Gives every whole free page of every heap back to the system now.
void trim();

// Start-up's passing images (the first whole-panel frames, fonts being loaded) are freed by then.
constexpr int firstAfterMs = 5'000;

// How long the windows stay without a large paint before the pages of the paints just ended may go back.
constexpr int afterPaintsMs = 500;

// A paint of at least this many pixels is large: the island opening, closing or open. A row's spinner
// or the closed island's band repaint a few thousand, many times a second while a session runs.
constexpr int largePaintPixels = 200 * 200;

// How much more the process must hold than the last trim left before a burst of paints is followed by
// a trim: an island opening and closing leaves tens of megabytes, a row's spinner or a clock's minute a
// few pages, which the next frame would only fault in again.
constexpr qint64 afterPaintsGrowth = 8 << 20;

// The process's resident bytes now.
qint64 residentBytes();

// Trims once a burst of large paints is over and left the process holding afterPaintsGrowth more than the
// last trim did: an island that opened or closed leaves its frames, pieces and glows freed in the heap,
// which would otherwise stay resident until the next periodic trim. Watches the paint events of the object
// it filters (the application, for every window); small paints go on meanwhile and are not waited for.
// Nothing runs while nothing large paints.
class AfterPaints : public QObject {
public:
    explicit AfterPaints(QObject* parent, std::function<void()> trim = &HeapTrim::trim,
        std::function<qint64()> resident = &residentBytes, int quietMs = afterPaintsMs);

    // Trims now, whatever was painted; the periodic trims come through here too, so the next burst is
    // measured from what they left.
    void trimNow();
    // The trims made so far.
    int trims() const { return m_trims; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void quietCheck();

    std::function<void()> m_trim;
    std::function<qint64()> m_resident;
    QTimer m_quiet;
    bool m_painted = false; // a large paint since the quiet timer was last started
    qint64 m_trimmedTo = 0; // resident bytes after the last trim
    int m_trims = 0;
};

// Configures the allocator, then trims once firstAfterMs from now, then every intervalMs, from coarse
// timers that go with `parent`, and after the application's bursts of paints as AfterPaints says.
void start(QObject* parent);

}
