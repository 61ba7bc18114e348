// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/soundserver/inputs.h"

#include "platform/alsa/alsaerrors.h"

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace korvelo {

// Collects capture inputs from two places: ALSA's configuration hints, and a sound server asked
// over a private PulseAudio main loop. For the server, the loop runs on the calling thread until
// the callback marks the shared query finished or a second has passed. That answer then goes
// behind a fixed default entry, gets the ALSA plug-in prefix, and has repeated descriptions told
// apart last, once all entries are present.
std::vector<std::string> waveCaptureDeviceNames()
{
    silenceAlsaDiagnostics();
    std::vector<std::string> names;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) == 0 && hints) {
        for (void** hint = hints; *hint; ++hint) {
            char* name = snd_device_name_get_hint(*hint, "NAME");
            char* direction = snd_device_name_get_hint(*hint, "IOID");
            // No direction means both.
            if (name && (!direction || std::strcmp(direction, "Input") == 0)
                && std::find(names.begin(), names.end(), name) == names.end())
                names.emplace_back(name);
            // ALSA allocates both strings for the caller; either may be null, which free accepts.
            std::free(name);
            std::free(direction);
        }
        snd_device_name_free_hint(hints);
    }
    // What a user gets without --device comes first, listed or not.
    names.erase(std::remove(names.begin(), names.end(), "default"), names.end());
    names.insert(names.begin(), "default");
    return names;
}

namespace {

struct Query {
    std::vector<SoundServerSource> sources;
    std::vector<SoundServerSource> monitors;
    bool done = false;
};

// Called once per source with eol zero, then a last time with eol nonzero and no source. Inputs
// and sink monitors go to separate lists, so the monitors can be appended later without disturbing
// the server's order.
void sourceInfo(pa_context*, const pa_source_info* info, int eol, void* data)
{
    auto* q = static_cast<Query*>(data);
    if (eol != 0) {
        q->done = true;
        return;
    }
    if (!info || !info->name)
        return;
    SoundServerSource source{info->name, info->description ? info->description : info->name};
    (info->monitor_of_sink != PA_INVALID_INDEX ? q->monitors : q->sources).push_back(source);
}

} // namespace

std::vector<SoundServerSource> soundServerSources()
{
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return {};
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Korvelo");
    Query query;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        // Every wait is bounded: a server that hangs gives an empty list.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        pa_operation* operation = nullptr;
        while (!query.done && std::chrono::steady_clock::now() < until) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            // The request needs a ready context and must go out only once; later turns find the
            // operation set and just keep the loop running.
            if (state == PA_CONTEXT_READY && !operation)
                operation = pa_context_get_source_info_list(context, sourceInfo, &query);
            // Poll with a short timeout so the deadline is kept.
            if (pa_mainloop_prepare(loop, 50 * 1000) < 0 || pa_mainloop_poll(loop) < 0
                || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        if (operation) {
            // A request still running here is cancelled, as its callback holds a pointer to the
            // local query.
            if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
                pa_operation_cancel(operation);
            pa_operation_unref(operation);
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    // Sources that arrived before a timeout or a lost connection are dropped.
    if (!query.done)
        return {};
    query.sources.insert(query.sources.end(), query.monitors.begin(), query.monitors.end());
    return query.sources;
}

std::vector<InputSource> inputSources()
{
    std::vector<InputSource> all{{"default", "Default input"}};
    for (const SoundServerSource& s : soundServerSources())
        all.push_back({"pulse:" + s.name, s.description});
    tellInputsApart(all);
    return all;
}

void tellInputsApart(std::vector<InputSource>& sources)
{
    // Marks first and renames after, since a renamed entry would no longer match the next one.
    // With descriptions A, B, A the flags become true, false, true, and both A entries get their
    // device added.
    std::vector<bool> shared(sources.size(), false);
    for (std::size_t i = 0; i < sources.size(); ++i)
        for (std::size_t j = i + 1; j < sources.size(); ++j)
            if (sources[i].description == sources[j].description)
                shared[i] = shared[j] = true;
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (shared[i])
            sources[i].description += " (" + sources[i].device + ")";
}

} // namespace korvelo
