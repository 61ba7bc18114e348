// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The seams behind the API: one small interface per kind of back end. The
// API functions have checked every argument before a back end sees it.

#include "platform/mm/mixerapi.h"
#include "platform/mm/waveapi.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace korvelo {

class WaveBackend {
public:
    virtual ~WaveBackend() = default;
    // WAVE_FORMAT_QUERY: answers whether `format` can be captured; opens nothing.
    virtual MMRESULT query(UINT deviceId, const WAVEFORMATEX& format, DWORD flags) = 0;
    virtual MMRESULT open(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX& format,
                          DWORD_PTR callback, DWORD_PTR instance, DWORD flags) = 0;
    virtual MMRESULT prepare(HWAVEIN handle, WAVEHDR& header) = 0;
    virtual MMRESULT unprepare(HWAVEIN handle, WAVEHDR& header) = 0;
    virtual MMRESULT addBuffer(HWAVEIN handle, WAVEHDR& header) = 0;
    virtual MMRESULT start(HWAVEIN handle) = 0;
    virtual MMRESULT reset(HWAVEIN handle) = 0;
    virtual MMRESULT close(HWAVEIN handle) = 0;
};

// Where the samples of a streaming back end come from. The source runs its
// own thread and hands over raw bytes in the format it was last run with.
// run() and halt() may be called from any thread, one at a time (the
// engine never calls them at once).
class CaptureSource {
public:
    using Deliver = std::function<void(const std::byte* data, std::size_t bytes)>;
    // The stream broke for good (the server went away, the device vanished):
    // no more bytes come until the next run(), which opens it afresh.
    using Lost = std::function<void()>;
    virtual ~CaptureSource() = default;
    virtual MMRESULT query(const WAVEFORMATEX& format) = 0;
    // Makes sure bytes in `format` flow to `deliver`; cheap when they already do.
    virtual MMRESULT run(const WAVEFORMATEX& format, Deliver deliver, Lost lost) = 0;
    // Stops the flow; no call to `deliver` or `lost` is in progress or
    // follows. Returns within a bounded time whatever the device does.
    virtual void halt() = 0;
    // Nobody needs samples for now; a source may stop its stream after a
    // while. The next run() starts it again.
    virtual void release() {}
};

class MixerBackend {
public:
    virtual ~MixerBackend() = default;
    virtual UINT numDevs() = 0;
    virtual MMRESULT open(HMIXER* handle, UINT deviceId) = 0;
    virtual MMRESULT lineInfo(HMIXER handle, MIXERLINEA& line, DWORD flags) = 0;
    virtual MMRESULT lineControls(HMIXER handle, MIXERLINECONTROLSA& controls, DWORD flags) = 0;
    virtual MMRESULT getDetails(HMIXER handle, MIXERCONTROLDETAILS& details, DWORD flags) = 0;
    virtual MMRESULT setDetails(HMIXER handle, const MIXERCONTROLDETAILS& details, DWORD flags) = 0;
    virtual MMRESULT close(HMIXER handle) = 0;
};

// Posts to the sink installed with waveSetNotificationSink.
void wavePostToSink(const WaveNotification& notification);

// Back end factories (their .cpp files hold the ALSA calls).
std::unique_ptr<CaptureSource> makeAlsaCaptureSource(const std::string& device);
std::unique_ptr<CaptureSource> makeRecordingCaptureSource(const std::string& path);  // throws
std::unique_ptr<WaveBackend> makeFakeWaveBackend();
std::unique_ptr<MixerBackend> makeAlsaMixerBackend(const std::string& device);
std::unique_ptr<MixerBackend> makeFakeMixerBackend();

// The back ends selected now, or nullptr before any is; nothing is selected
// by asking.
std::shared_ptr<WaveBackend> waveBackendInUse();
std::shared_ptr<MixerBackend> mixerBackendInUse();

} // namespace korvelo
