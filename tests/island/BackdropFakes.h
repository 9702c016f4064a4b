#pragma once

#include "island/BackdropSources.h"
#include "island/IslandBackdrop.h"
#include "platform/ScreenState.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// A film that plays nothing: it records play and pause, reports the position it is given, and lets a
// test hand frames and failures in.
class FakeBackdropVideo final : public BackdropVideo {
public:
    struct Record {
        QString path;
        int plays = 0;
        int pauses = 0;
        bool playing = false;
        double position = 0;
        FakeBackdropVideo* live = nullptr;
    };
    explicit FakeBackdropVideo(std::shared_ptr<Record> record)
        : m_record(std::move(record))
    {
        m_record->live = this;
    }
    ~FakeBackdropVideo() override { m_record->live = nullptr; }
    void play() override
    {
        ++m_record->plays;
        m_record->playing = true;
    }
    void pause() override
    {
        ++m_record->pauses;
        m_record->playing = false;
    }
    double position() const override { return m_record->position; }

private:
    std::shared_ptr<Record> m_record;
};

// Hands out extraction jobs that finish only when the test says so.
class FakeFrameGrabber final : public BackdropFrameGrabber {
public:
    struct Call {
        QString file;
        double seconds = 0;
        std::function<void(Result)> done;
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    };
    std::vector<Call> calls;

    std::unique_ptr<Job> grab(const QString& file, double seconds, int, std::function<void(Result)> done) override
    {
        calls.push_back({ file, seconds, std::move(done) });
        return std::make_unique<FakeJob>(calls.back().cancelled);
    }
    // Finishes call i with an image or an error, even after a cancel (a late answer).
    void finish(size_t i, const QImage& image, const QString& error = {})
    {
        calls.at(i).done({ image, {}, error });
    }

private:
    class FakeJob final : public Job {
    public:
        explicit FakeJob(std::shared_ptr<bool> cancelled)
            : m_cancelled(std::move(cancelled))
        {
        }
        void cancel() override { *m_cancelled = true; }

    private:
        std::shared_ptr<bool> m_cancelled;
    };
};

inline int tinyGifRed(size_t frame)
{
    return int(frame * 37 % 256);
}

// GIF files written byte by byte: every frame one pixel of its own colour (its local colour table),
// with a Graphic Control Extension holding `delay` hundredths of a second, or none.
// The logical screen may be larger than the pixel: readers give whole-screen frames.
inline QByteArray tinyGif(const std::vector<std::optional<int>>& delays, int screenWidth = 1, int screenHeight = 1)
{
    QByteArray g("GIF89a");
    g.append(char(screenWidth & 0xFF));
    g.append(char(screenWidth >> 8));
    g.append(char(screenHeight & 0xFF));
    g.append(char(screenHeight >> 8));
    g.append("\x00\x00\x00", 3); // no global colour table
    for (size_t i = 0; i < delays.size(); ++i) {
        if (delays[i]) {
            g.append("\x21\xF9\x04\x00", 4);
            g.append(char(*delays[i] & 0xFF));
            g.append(char((*delays[i] >> 8) & 0xFF));
            g.append("\x00\x00", 2);
        }
        g.append("\x2C\x00\x00\x00\x00\x01\x00\x01\x00", 9);
        g.append(char(0x80)); // a local colour table of two entries
        const int red = tinyGifRed(i), green = int(255 - i % 256);
        g.append(char(red));
        g.append(char(green));
        g.append(char(0x40));
        g.append("\x00\x00\x00", 3);
        g.append("\x02\x02\x44\x01\x00", 5); // one pixel of colour 0
    }
    g.append(char(0x3B));
    return g;
}
