#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// The promo film's encoder: ffmpeg as a child process that reads raw BGRA frames on its standard input
// and writes an H.264 and AAC MP4 file. The film writes each frame straight from its buffer; the pipe is
// blocking, so a full pipe paces the film to the encoder.
//
//   auto encoder = Encoder::start(mp4, audio, frames, 60, log);
//   if (!encoder) return fail("ffmpeg failed to start");
//   while (...) if (encoder->isOpen()) encoder->writeFrame(bytes, size);
//   int status = encoder->finish();
class Encoder {
public:
    // The ffmpeg programs tried in this order; the first executable one is used. Never a PATH lookup.
    static std::vector<std::string> standardCandidates();
    // The first executable candidate, or "" when there is none.
    static std::string program(const std::vector<std::string>& candidates);

    // ffmpeg's arguments after the program name: raw frames on standard input, the audio file when it
    // exists (else a silent stereo track), `frames` / `fps` seconds of output into `mp4`.
    static std::vector<std::string> arguments(const std::string& mp4, const std::string& audio, int frames, int fps);

    // Starts ffmpeg with its messages in the file `log` (emptied first). Nothing, and no log file, when
    // no candidate is executable; nothing when the start fails.
    static std::unique_ptr<Encoder> start(const std::string& mp4, const std::string& audio, int frames, int fps,
        const std::string& log, const std::vector<std::string>& candidates = standardCandidates());

    ~Encoder(); // finishes a running encoder
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // True from the start until a write fails.
    bool isOpen() const { return m_input >= 0 && m_open; }
    // Writes one frame whole. A failed write (ffmpeg gone: EPIPE) closes the encoder and returns false;
    // it never ends the application.
    bool writeFrame(const void* data, std::size_t size);
    // Closes the input so ffmpeg sees its end, waits for it and returns its exit status (the signal's
    // number when a signal ended it). Later calls return the same status.
    int finish();

    pid_t pid() const { return m_pid; }

private:
    Encoder(pid_t pid, int input);

    pid_t m_pid = -1;
    int m_input = -1;
    bool m_open = true;
    bool m_finished = false;
    int m_status = 0;
};
