#include "devtools/Encoder.h"

#include "platform/PipeWrite.h"
#include "records/ExecutableFile.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A pipe this large holds an eighth of a frame; ffmpeg reads in big blocks, so fewer wake-ups.
constexpr int pipeBytes = 1 << 20;

}

std::vector<std::string> Encoder::standardCandidates()
{
    return { "/home/linuxbrew/.linuxbrew/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg" };
}

std::string Encoder::program(const std::vector<std::string>& candidates)
{
    for (const std::string& path : candidates)
        if (isExecutableFile(path))
            return path;
    return {};
}

std::vector<std::string> Encoder::arguments(const std::string& mp4, const std::string& audio, int frames, int fps)
{
    const std::string rate = std::to_string(fps);
    // Through to_chars: under a locale with a decimal comma "30,000" would make ffmpeg fail.
    char duration[32];
    double seconds = fps > 0 ? double(frames) / fps : 0.0;
    auto end = std::to_chars(duration, duration + sizeof duration, seconds, std::chars_format::fixed, 3).ptr;

    std::vector<std::string> args { "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080", "-r", rate, "-i", "-" };
    if (!audio.empty() && ::access(audio.c_str(), F_OK) == 0)
        args.insert(args.end(), { "-i", audio });
    else
        args.insert(args.end(), { "-f", "lavfi", "-i", "anullsrc=channel_layout=stereo:sample_rate=48000" });
    args.insert(args.end(),
        { "-t", std::string(duration, end), "-c:v", "libx264", "-preset", "veryfast", "-crf", "17", "-pix_fmt",
            "yuv420p", "-r", rate, "-fps_mode", "cfr", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
            mp4 });
    return args;
}

std::unique_ptr<Encoder> Encoder::start(const std::string& mp4, const std::string& audio, int frames, int fps,
    const std::string& log, const std::vector<std::string>& candidates)
{
    const std::string path = program(candidates);
    if (path.empty())
        return nullptr;

    int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int fds[2] = { -1, -1 };
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (logFd >= 0)
            ::close(logFd);
        return nullptr;
    }
    ::fcntl(fds[1], F_SETPIPE_SZ, pipeBytes); // a smaller pipe only costs speed

    std::vector<std::string> argv { path };
    for (std::string& arg : arguments(mp4, audio, frames, fps))
        argv.push_back(std::move(arg));
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (logFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Signals as a fresh program has them, whatever the film's thread blocks.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[0]);
    if (logFd >= 0)
        ::close(logFd);
    if (rc != 0) {
        ::close(fds[1]);
        return nullptr;
    }
    return std::unique_ptr<Encoder>(new Encoder(pid, fds[1]));
}

Encoder::Encoder(pid_t pid, int input)
    : m_pid(pid)
    , m_input(input)
{
}

Encoder::~Encoder()
{
    finish();
}

bool Encoder::writeFrame(const void* data, std::size_t size)
{
    if (!isOpen())
        return false;
    PipeSignalBlock block;
    if (!writeWhole(m_input, data, size))
        m_open = false;
    return m_open;
}

int Encoder::finish()
{
    if (m_finished)
        return m_status;
    m_finished = true;
    m_open = false;
    if (m_input >= 0) {
        ::close(m_input); // a failed close changes nothing here
        m_input = -1;
    }
    int status = 0;
    pid_t done;
    do
        done = ::waitpid(m_pid, &status, 0);
    while (done < 0 && errno == EINTR);
    if (done != m_pid)
        m_status = 1;
    else if (WIFEXITED(status))
        m_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        m_status = WTERMSIG(status);
    else
        m_status = 1;
    return m_status;
}
