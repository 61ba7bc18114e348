// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/soundserver/sinkswitch.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>

#include <chrono>
#include <functional>

namespace korvelo {

namespace {

using Clock = std::chrono::steady_clock;

// A whole question to the server, connection included, as long as a
// mixer call may take.
constexpr auto SessionBound = std::chrono::milliseconds(500);

// One connection to the server's pulse protocol, driven here until a
// condition holds or the bound is reached. It never starts a server.
class PulseSession {
public:
    // The deadline is fixed here, so connecting and every later wait share the 500 ms: a
    // connection that took 120 ms leaves 380 for the question. Each failing step returns early
    // with m_ready still false, and the destructor copes with whatever was made.
    PulseSession(const std::string& server) : m_deadline(Clock::now() + SessionBound)
    {
        m_loop = pa_mainloop_new();
        if (!m_loop)
            return;
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Korvelo");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "korvelo");
        m_context = pa_context_new_with_proplist(pa_mainloop_get_api(m_loop), "Korvelo", props);
        pa_proplist_free(props);
        if (!m_context)
            return;
        // An empty address becomes null, which lets libpulse pick its default server.
        if (pa_context_connect(m_context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                               nullptr)
            < 0)
            return;
        // A failed context ends the wait too, so the state is read once more to tell ready from
        // failed.
        m_ready = until([this] {
            const pa_context_state_t s = pa_context_get_state(m_context);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        }) && pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }
    ~PulseSession()
    {
        // The context works through the loop's API, so it goes before the loop.
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    bool ready() const { return m_ready; }
    pa_context* context() const { return m_context; }

    // Runs the operation until `done` holds; false when it did not in time
    // or the connection broke.
    bool wait(pa_operation* op, const bool& done)
    {
        if (!op)
            return false;
        // The callback sets done while the loop runs, and the reference sees it. A broken
        // connection also stops the loop, hence the second test of done.
        const bool ok = until([&] { return done || pa_context_get_state(m_context) != PA_CONTEXT_READY; }) && done;
        // Cancelled so that no later callback writes into the caller's answer, which is a local
        // variable there.
        if (!ok)
            pa_operation_cancel(op);
        pa_operation_unref(op);
        return ok;
    }

private:
    bool until(const std::function<bool()>& condition)
    {
        // The condition is tested before the clock, so an answer that is already in counts even
        // when the time is used up.
        while (!condition()) {
            // The poll timeout is in microseconds, and a negative one would mean waiting without
            // end; the check below keeps it positive, and at 500,000 or less it fits an int.
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(m_deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            if (pa_mainloop_prepare(m_loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(m_loop) < 0
                || pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    Clock::time_point m_deadline;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ready = false;
};

struct ServerInfo {
    bool done = false;
    std::string defaultSink;
    std::uint32_t cookie = 0;
};

// Marks the question answered even without info; the empty sink name then makes
// currentSwitchTarget fall back to the device's own switch.
void onServerInfo(pa_context*, const pa_server_info* info, void* data)
{
    auto* answer = static_cast<ServerInfo*>(data);
    if (info && info->default_sink_name)
        answer->defaultSink = info->default_sink_name;
    if (info)
        answer->cookie = info->cookie;
    answer->done = true;
}

// muted stays empty until a sink's entry arrives, so an unknown sink ends as done without a value.
struct SinkMute {
    bool done = false;
    std::optional<bool> muted;
};

// A lookup by name still answers as a list: the sink's entry with eol zero, then a closing call,
// or on error the closing call alone. Only the closing call finishes the wait.
void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* answer = static_cast<SinkMute*>(data);
    if (eol != 0) {
        answer->done = true;
        return;
    }
    if (info)
        answer->muted = info->mute != 0;
}

struct Written {
    bool done = false;
    bool ok = false;
};

void onSuccess(pa_context*, int success, void* data)
{
    auto* answer = static_cast<Written*>(data);
    answer->ok = success != 0;
    answer->done = true;
}

} // namespace

SwitchTarget currentSwitchTarget(const std::string& device)
{
    SwitchTarget target;
    // A control device named outright is a card's own mixer, not the
    // server's default sink.
    if (device.empty() || device == "default" || device == "pulse" || device == "pipewire") {
        PulseSession session({});
        if (session.ready()) {
            ServerInfo answer;
            if (session.wait(pa_context_get_server_info(session.context(), onServerInfo, &answer), answer.done)
                && !answer.defaultSink.empty()) {
                // The address comes from the live connection, so later sessions can go back to
                // this same server. It is copied into the target because the string belongs to the
                // context, which ends with the session.
                const char* server = pa_context_get_server(session.context());
                target.server = server ? server : "";
                target.sink = answer.defaultSink;
                target.key = "sink\n" + target.server + "\n" + target.sink;
                return target;
            }
        }
    }
    // Reached for a card named outright and when no server or default sink answers. An empty
    // device and "default" give the same key, and the prefix keeps these keys apart from those of
    // sinks.
    target.key = "alsa\n" + (device.empty() ? std::string("default") : device);
    return target;
}

namespace {

// What ask(session) answers on a session with the target's server; nothing
// when the target is no sink on a server or its server does not answer.
template <class T, class Ask>
std::optional<T> askServer(const SwitchTarget& target, Ask ask)
{
    if (!target.onServer())
        return std::nullopt;
    // Each call makes a fresh connection with its own 500 ms; nothing is kept between calls.
    PulseSession session(target.server);
    if (!session.ready())
        return std::nullopt;
    return ask(session);
}

} // namespace

std::optional<bool> readSinkMute(const SwitchTarget& target)
{
    return askServer<bool>(target, [&](PulseSession& session) -> std::optional<bool> {
        SinkMute answer;
        if (!session.wait(pa_context_get_sink_info_by_name(session.context(), target.sink.c_str(), onSinkInfo,
                                                           &answer),
                          answer.done))
            return std::nullopt;
        return answer.muted;
    });
}

bool writeSinkMute(const SwitchTarget& target, bool muted)
{
    // False covers no sink, no connection, no answer in time and a refusal by the server alike.
    return askServer<bool>(target, [&](PulseSession& session) -> std::optional<bool> {
               Written answer;
               return session.wait(pa_context_set_sink_mute_by_name(session.context(), target.sink.c_str(),
                                                                    muted ? 1 : 0, onSuccess, &answer),
                                   answer.done)
                      && answer.ok;
           })
        .value_or(false);
}

std::optional<std::uint32_t> serverCookie(const SwitchTarget& target)
{
    return askServer<std::uint32_t>(target, [](PulseSession& session) -> std::optional<std::uint32_t> {
        ServerInfo answer;
        if (!session.wait(pa_context_get_server_info(session.context(), onServerInfo, &answer), answer.done))
            return std::nullopt;
        return answer.cookie;
    });
}

} // namespace korvelo
