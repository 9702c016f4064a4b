#include "platform/PulseAudioOutput.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <map>
#include <mutex>
#include <pulse/pulseaudio.h>
#include <string>

namespace {

constexpr double firstRetrySeconds = 0.5;
constexpr double longestRetrySeconds = 8.0;

struct Sink {
    std::string name;
    pa_cvolume volume {};
    bool muted = false;
};

}

// Everything the loop thread touches. Callbacks get a raw pointer to it; it lives until the loop has
// stopped, which the destructor waits for.
struct PulseAudioOutput::Loop {
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* retry = nullptr;
    double retrySeconds = firstRetrySeconds;

    // The cache, shared with the main thread.
    std::mutex mutex;
    std::condition_variable answered;
    bool ready = false; // connected, and the first server and sink answers are in
    // The first connection attempt ended without a server (none runs, or it refused us): nothing more
    // will answer soon, so the first wait for an answer ends at once.
    bool firstAttemptFailed = false;
    int pendingAnswers = 0;
    std::string defaultSinkName;
    std::map<std::uint32_t, Sink> sinks; // by sink index
    // Streams playing into sinks, by sink-input index: the sending process and whether it is paused.
    std::map<std::uint32_t, std::pair<std::int64_t, bool>> inputs;

    // Main-thread side.
    std::function<void()> systemListener;
    std::map<std::uint32_t, std::function<void()>> deviceListeners;
    bool waitedForFirstAnswer = false;
    // Notices are posted through this object, so none arrives once the output is gone.
    std::unique_ptr<QObject> notices = std::make_unique<QObject>();

    // Volume writes: one in flight, the latest waiting.
    bool writing = false;
    std::optional<std::pair<std::uint32_t, float>> nextWrite;

    void connect();
    void scheduleRetry();
    void requestAll();
    void postSystem();
    void postDevice(std::uint32_t index);
    void sendVolume(std::uint32_t index, float value);
    bool connected() const;
};

namespace {

using Loop = PulseAudioOutput::Loop;

void answerArrived(Loop* loop)
{
    std::lock_guard lock(loop->mutex);
    if (loop->pendingAnswers > 0 && --loop->pendingAnswers == 0) {
        loop->ready = true;
        loop->answered.notify_all();
    }
}

// Stores the default sink's name; true when it changed.
bool storeServer(Loop* loop, const pa_server_info* info)
{
    std::lock_guard lock(loop->mutex);
    std::string name = info && info->default_sink_name ? info->default_sink_name : "";
    bool changed = name != loop->defaultSinkName;
    loop->defaultSinkName = name;
    return changed;
}

// The first answer after connecting: primes silently.
void onServerInfo(pa_context*, const pa_server_info* info, void* data)
{
    auto* loop = static_cast<Loop*>(data);
    storeServer(loop, info);
    answerArrived(loop);
}

void onServerUpdate(pa_context*, const pa_server_info* info, void* data)
{
    auto* loop = static_cast<Loop*>(data);
    bool ready = false;
    {
        std::lock_guard lock(loop->mutex);
        ready = loop->ready;
    }
    if (storeServer(loop, info) && ready)
        loop->postSystem();
}

void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* loop = static_cast<Loop*>(data);
    if (eol != 0) {
        answerArrived(loop);
        return;
    }
    if (!info)
        return;
    bool report = false;
    {
        std::lock_guard lock(loop->mutex);
        Sink& sink = loop->sinks[info->index];
        bool changed = sink.muted != (info->mute != 0) || !pa_cvolume_equal(&sink.volume, &info->volume);
        sink.name = info->name ? info->name : "";
        sink.volume = info->volume;
        sink.muted = info->mute != 0;
        report = loop->ready && changed;
    }
    if (report)
        loop->postDevice(info->index);
}

void onSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* data)
{
    auto* loop = static_cast<Loop*>(data);
    if (eol != 0 || !info)
        return;
    std::int64_t pid = 0;
    if (const char* text = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)) {
        char* end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        if (end != text && *end == '\0' && value > 0)
            pid = value;
    }
    std::lock_guard lock(loop->mutex);
    loop->inputs[info->index] = { pid, info->corked != 0 };
}

void onSinkUpdate(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    if (eol == 0)
        onSinkInfo(nullptr, info, 0, data);
}

void onEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* data)
{
    auto* loop = static_cast<Loop*>(data);
    auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        if (pa_operation* op = pa_context_get_server_info(context, onServerUpdate, loop))
            pa_operation_unref(op);
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
        if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
            std::lock_guard lock(loop->mutex);
            loop->sinks.erase(index);
        } else if (pa_operation* op = pa_context_get_sink_info_by_index(context, index, onSinkUpdate, loop)) {
            pa_operation_unref(op);
        }
    } else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
        if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
            std::lock_guard lock(loop->mutex);
            loop->inputs.erase(index);
        } else if (pa_operation* op = pa_context_get_sink_input_info(context, index, onSinkInput, loop)) {
            pa_operation_unref(op);
        }
    }
}

void onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* data)
{
    auto* loop = static_cast<Loop*>(data);
    api->time_free(event);
    loop->retry = nullptr;
    // The failed context is let go here, outside its own callbacks.
    if (loop->context) {
        pa_context_set_state_callback(loop->context, nullptr, nullptr);
        pa_context_unref(loop->context);
        loop->context = nullptr;
    }
    loop->connect();
}

void onState(pa_context* context, void* data)
{
    auto* loop = static_cast<Loop*>(data);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        loop->retrySeconds = firstRetrySeconds;
        pa_context_set_subscribe_callback(context, onEvent, loop);
        if (pa_operation* op = pa_context_subscribe(context,
                static_cast<pa_subscription_mask_t>(
                    PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT),
                nullptr,
                nullptr))
            pa_operation_unref(op);
        loop->requestAll();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
        bool wasReady = false;
        {
            std::lock_guard lock(loop->mutex);
            wasReady = loop->ready;
            loop->ready = false;
            loop->firstAttemptFailed = true;
            loop->pendingAnswers = 0;
            loop->defaultSinkName.clear();
            loop->sinks.clear();
            loop->inputs.clear();
            loop->answered.notify_all();
        }
        loop->writing = false;
        loop->nextWrite.reset();
        if (wasReady)
            loop->postSystem(); // the device is gone: it now reads as 0
        loop->scheduleRetry();
        break;
    }
    default:
        break;
    }
}

void onVolumeWritten(pa_context*, int, void* data)
{
    auto* loop = static_cast<Loop*>(data);
    loop->writing = false;
    if (auto next = loop->nextWrite) {
        loop->nextWrite.reset();
        loop->sendVolume(next->first, next->second);
    }
}

}

void PulseAudioOutput::Loop::connect()
{
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop);
    context = pa_context_new(api, "tarnlight");
    if (!context) {
        scheduleRetry();
        return;
    }
    pa_context_set_state_callback(context, onState, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        pa_context_unref(context);
        context = nullptr;
        std::lock_guard lock(mutex);
        firstAttemptFailed = true;
        answered.notify_all();
        scheduleRetry();
    }
}

void PulseAudioOutput::Loop::scheduleRetry()
{
    if (retry)
        return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop);
    timeval when {};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(retrySeconds * 1e6));
    retry = api->time_new(api, &when, onRetry, this);
    retrySeconds = std::min(retrySeconds * 2, longestRetrySeconds);
}

void PulseAudioOutput::Loop::requestAll()
{
    {
        std::lock_guard lock(mutex);
        pendingAnswers = 2;
    }
    if (pa_operation* op = pa_context_get_server_info(context, onServerInfo, this))
        pa_operation_unref(op);
    else
        answerArrived(this);
    if (pa_operation* op = pa_context_get_sink_info_list(context, onSinkInfo, this))
        pa_operation_unref(op);
    else
        answerArrived(this);
    if (pa_operation* op = pa_context_get_sink_input_info_list(context, onSinkInput, this))
        pa_operation_unref(op);
}

void PulseAudioOutput::Loop::postSystem()
{
    runOnMain(notices.get(), [this] {
        if (systemListener)
            systemListener();
    });
}

void PulseAudioOutput::Loop::postDevice(std::uint32_t index)
{
    runOnMain(notices.get(), [this, device = index + 1] {
        auto it = deviceListeners.find(device);
        if (it != deviceListeners.end() && it->second)
            it->second();
    });
}

bool PulseAudioOutput::Loop::connected() const
{
    return context && pa_context_get_state(context) == PA_CONTEXT_READY;
}

void PulseAudioOutput::Loop::sendVolume(std::uint32_t index, float value)
{
    if (!connected())
        return;
    if (writing) {
        nextWrite = std::make_pair(index, value);
        return;
    }
    pa_cvolume volume {};
    {
        std::lock_guard lock(mutex);
        auto it = sinks.find(index);
        if (it == sinks.end())
            return;
        volume = it->second.volume;
    }
    // Scaling keeps the balance between channels; the loudest one lands on the value.
    pa_cvolume_scale(&volume, static_cast<pa_volume_t>(std::lround(value * PA_VOLUME_NORM)));
    if (pa_operation* op = pa_context_set_sink_volume_by_index(context, index, &volume, onVolumeWritten, this)) {
        writing = true;
        pa_operation_unref(op);
    }
}

PulseAudioOutput::PulseAudioOutput()
    : m_loop(std::make_shared<Loop>())
{
    m_loop->mainloop = pa_threaded_mainloop_new();
    if (!m_loop->mainloop)
        return;
    pa_threaded_mainloop_lock(m_loop->mainloop);
    m_loop->connect();
    pa_threaded_mainloop_unlock(m_loop->mainloop);
    if (pa_threaded_mainloop_start(m_loop->mainloop) < 0) {
        pa_threaded_mainloop_free(m_loop->mainloop);
        m_loop->mainloop = nullptr;
    }
}

PulseAudioOutput::~PulseAudioOutput()
{
    if (!m_loop->mainloop) {
        m_loop->notices.reset();
        return;
    }
    // The loop thread stops before the object it posts through goes.
    pa_threaded_mainloop_stop(m_loop->mainloop);
    m_loop->notices.reset();
    if (m_loop->context) {
        pa_context_set_state_callback(m_loop->context, nullptr, nullptr);
        pa_context_disconnect(m_loop->context);
        pa_context_unref(m_loop->context);
    }
    pa_threaded_mainloop_free(m_loop->mainloop);
}

std::vector<std::int64_t> PulseAudioOutput::soundingProcesses()
{
    std::vector<std::int64_t> pids;
    std::lock_guard lock(m_loop->mutex);
    for (const auto& [index, input] : m_loop->inputs) {
        if (input.first > 0 && !input.second)
            pids.push_back(input.first);
    }
    return pids;
}

std::optional<std::uint32_t> PulseAudioOutput::defaultDevice()
{
    std::unique_lock lock(m_loop->mutex);
    if (!m_loop->waitedForFirstAnswer) {
        m_loop->waitedForFirstAnswer = true;
        m_loop->answered.wait_for(
            lock, std::chrono::milliseconds(firstAnswerMilliseconds),
            [&] { return m_loop->ready || m_loop->firstAttemptFailed; });
    }
    if (!m_loop->ready)
        return 0;
    for (const auto& [index, sink] : m_loop->sinks) {
        if (sink.name == m_loop->defaultSinkName)
            return index + 1;
    }
    return 0;
}

bool PulseAudioOutput::hasVolume(std::uint32_t device, Volume)
{
    std::lock_guard lock(m_loop->mutex);
    return device != 0 && m_loop->sinks.contains(device - 1);
}

bool PulseAudioOutput::hasMute(std::uint32_t device)
{
    return hasVolume(device, Volume::main);
}

std::optional<float> PulseAudioOutput::volume(std::uint32_t device, Volume)
{
    std::lock_guard lock(m_loop->mutex);
    auto it = device == 0 ? m_loop->sinks.end() : m_loop->sinks.find(device - 1);
    if (it == m_loop->sinks.end() || it->second.volume.channels == 0)
        return std::nullopt;
    double value = static_cast<double>(pa_cvolume_max(&it->second.volume)) / PA_VOLUME_NORM;
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

std::optional<bool> PulseAudioOutput::muted(std::uint32_t device)
{
    std::lock_guard lock(m_loop->mutex);
    auto it = device == 0 ? m_loop->sinks.end() : m_loop->sinks.find(device - 1);
    if (it == m_loop->sinks.end())
        return std::nullopt;
    return it->second.muted;
}

void PulseAudioOutput::setVolume(std::uint32_t device, Volume, float value)
{
    if (!m_loop->mainloop || device == 0 || !(value >= 0))
        return;
    pa_threaded_mainloop_lock(m_loop->mainloop);
    m_loop->sendVolume(device - 1, std::min(value, 1.0f));
    pa_threaded_mainloop_unlock(m_loop->mainloop);
}

void PulseAudioOutput::setMuted(std::uint32_t device, bool muted)
{
    if (!m_loop->mainloop || device == 0)
        return;
    pa_threaded_mainloop_lock(m_loop->mainloop);
    if (m_loop->connected()) {
        if (pa_operation* op
            = pa_context_set_sink_mute_by_index(m_loop->context, device - 1, muted ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(m_loop->mainloop);
}

void PulseAudioOutput::setSystemListener(std::function<void()> listener)
{
    m_loop->systemListener = std::move(listener);
}

void PulseAudioOutput::watchDevice(std::uint32_t device, std::function<void()> listener)
{
    m_loop->deviceListeners[device] = std::move(listener);
}

void PulseAudioOutput::unwatchDevice(std::uint32_t device)
{
    m_loop->deviceListeners.erase(device);
}
