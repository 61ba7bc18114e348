// SPDX-License-Identifier: GPL-3.0-or-later
// The wave-input API: argument checks, then the back end chosen from the
// table below.

#include "platform/mm/waveapi.h"
#include "platform/mm/waveengine.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

namespace korvelo {

namespace {

struct Current {
    std::shared_ptr<WaveBackend> backend;
    std::string name;
    std::string error;
};

// The sink is declared first so that it outlives the back end, whose
// capture thread may still post while the back end is destroyed at exit.
std::mutex g_sinkMutex;
NotificationSink* g_sink = nullptr;

std::mutex g_backendMutex;
Current g_current;

// ALSA and the recording input are Linux back ends; on Windows the layer
// serves the devices' tests with its fake alone.
#ifndef _WIN32
std::string defaultDevice(const WaveBackendOptions& options)
{
    if (!options.device.empty())
        return options.device;
    if (const char* env = std::getenv("KORVELO_DEVICE"); env && *env)
        return env;
    return "default";
}

std::shared_ptr<WaveBackend> streaming(std::unique_ptr<CaptureSource> source)
{
    return std::make_shared<WaveEngine>(std::move(source), &wavePostToSink);
}
#endif

struct BackendEntry {
    const char* name;
    std::shared_ptr<WaveBackend> (*create)(const WaveBackendOptions&);
};

const BackendEntry kBackends[] = {
#ifndef _WIN32
    {"alsa",
     [](const WaveBackendOptions& o) { return streaming(makeAlsaCaptureSource(defaultDevice(o))); }},
    {"recording",
     [](const WaveBackendOptions& o) { return streaming(makeRecordingCaptureSource(o.inputFile)); }},
#endif
    {"fake", [](const WaveBackendOptions&) -> std::shared_ptr<WaveBackend> { return makeFakeWaveBackend(); }},
};

MMRESULT selectLocked(const WaveBackendOptions& options)
{
    const std::string name = options.backend.empty() ? "alsa" : options.backend;
    for (const auto& entry : kBackends) {
        if (name != entry.name)
            continue;
        std::shared_ptr<WaveBackend> made;
        try {
            made = entry.create(options);
        } catch (const std::exception& e) {
            g_current.error = e.what();
            return MMSYSERR_ERROR;
        }
        // The old back end stops its stream when the last call using it ends.
        g_current.backend = std::move(made);
        g_current.name = name;
        g_current.error.clear();
        return MMSYSERR_NOERROR;
    }
    g_current.error = "unknown wave-input back end: " + name;
    return MMSYSERR_NODRIVER;
}

std::shared_ptr<WaveBackend> backend()
{
    std::lock_guard lock(g_backendMutex);
    if (!g_current.backend)
        selectLocked({});
    return g_current.backend;
}

// Each check answers 0 when the arguments are fine, else the result code.
MMRESULT checkHandle(HWAVEIN hwi)
{
    return hwi == HWAVEIN{} ? MMSYSERR_INVALHANDLE : MMSYSERR_NOERROR;
}

MMRESULT checkHeader(HWAVEIN hwi, const WAVEHDR* pwh, UINT cbwh)
{
    if (const MMRESULT r = checkHandle(hwi))
        return r;
    if (!pwh || cbwh != WaveHdrSize)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

// Prepare and queue also need memory to fill.
MMRESULT checkBuffer(HWAVEIN hwi, const WAVEHDR* pwh, UINT cbwh)
{
    if (const MMRESULT r = checkHeader(hwi, pwh, cbwh))
        return r;
    if (!pwh->lpData || pwh->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

// A PCM format the tuner could mean: mono or stereo, 8 or 16 bits, its
// derived fields consistent. Whether the device takes it is the back end's
// answer.
bool consistentPcm(const WAVEFORMATEX& f)
{
    if (f.wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (f.nChannels == 0 || f.nSamplesPerSec == 0)
        return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16)
        return false;
    if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8)
        return false;
    return f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

// What a query and an open both need: the device, the flags, the format.
MMRESULT checkFormatRequest(UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD fdwOpen)
{
    // One input device: the mapper, which is also device 0.
    if (uDeviceID != WAVE_MAPPER && uDeviceID != 0)
        return MMSYSERR_BADDEVICEID;
    if (fdwOpen & ~(WAVE_FORMAT_QUERY | CALLBACK_TYPEMASK))
        return MMSYSERR_INVALFLAG;
    const DWORD callbackType = fdwOpen & CALLBACK_TYPEMASK;
    if (callbackType != CALLBACK_NULL && callbackType != CALLBACK_WINDOW)
        return MMSYSERR_NOTSUPPORTED;
    if (!pwfx)
        return MMSYSERR_INVALPARAM;
    if (!consistentPcm(*pwfx))
        return WAVERR_BADFORMAT;
    return MMSYSERR_NOERROR;
}

// An open also needs somewhere to put the handle and, for window
// notifications, a window.
MMRESULT checkOpen(const HWAVEIN* phwi, DWORD_PTR dwCallback, DWORD fdwOpen)
{
    if (!phwi)
        return MMSYSERR_INVALPARAM;
    if ((fdwOpen & CALLBACK_TYPEMASK) == CALLBACK_WINDOW && dwCallback == 0)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

} // namespace

void waveSetNotificationSink(NotificationSink* sink)
{
    std::lock_guard lock(g_sinkMutex);
    g_sink = sink;
}

void wavePostToSink(const WaveNotification& notification)
{
    std::lock_guard lock(g_sinkMutex);
    if (g_sink)
        g_sink->post(notification);
}

MMRESULT waveSelectBackend(const WaveBackendOptions& options)
{
    std::shared_ptr<WaveBackend> old;
    MMRESULT r;
    {
        std::lock_guard lock(g_backendMutex);
        old = g_current.backend;
        r = selectLocked(options);
    }
    old.reset();  // stops the old stream outside the lock
    return r;
}

std::string waveBackendError()
{
    std::lock_guard lock(g_backendMutex);
    return g_current.error;
}

std::string waveBackendName()
{
    backend();
    std::lock_guard lock(g_backendMutex);
    return g_current.name;
}

std::shared_ptr<WaveBackend> waveBackendInUse()
{
    std::lock_guard lock(g_backendMutex);
    return g_current.backend;
}

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                    DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    if (const MMRESULT r = checkFormatRequest(uDeviceID, pwfx, fdwOpen))
        return r;
    if (fdwOpen & WAVE_FORMAT_QUERY)
        return backend()->query(uDeviceID, *pwfx, fdwOpen);
    if (const MMRESULT r = checkOpen(phwi, dwCallback, fdwOpen))
        return r;
    return backend()->open(phwi, uDeviceID, *pwfx, dwCallback, dwInstance, fdwOpen);
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    if (const MMRESULT r = checkBuffer(hwi, pwh, cbwh))
        return r;
    return backend()->prepare(hwi, *pwh);
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    if (const MMRESULT r = checkHeader(hwi, pwh, cbwh))
        return r;
    return backend()->unprepare(hwi, *pwh);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh)
{
    if (const MMRESULT r = checkBuffer(hwi, pwh, cbwh))
        return r;
    return backend()->addBuffer(hwi, *pwh);
}

MMRESULT waveInStart(HWAVEIN hwi)
{
    if (const MMRESULT r = checkHandle(hwi))
        return r;
    return backend()->start(hwi);
}

MMRESULT waveInReset(HWAVEIN hwi)
{
    if (const MMRESULT r = checkHandle(hwi))
        return r;
    return backend()->reset(hwi);
}

MMRESULT waveInClose(HWAVEIN hwi)
{
    if (const MMRESULT r = checkHandle(hwi))
        return r;
    return backend()->close(hwi);
}

} // namespace korvelo
