// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave-input API the tuner's devices call: records, flags and functions
// shaped as the tuner uses them, implemented on a back end chosen at
// start-up. Arguments are checked here once; the back ends trust them.
//
// Every function may be called from any thread, also at once. There is one
// device: while it is open, or another thread's open is still under way, an
// open answers MMSYSERR_ALLOCATED. A device whose stream is lost (the sound
// server went away) gives back its queued buffers with what they hold, as a
// reset does; the next open then answers why it cannot open.

#include "platform/mm/layertypes.h"

#include <cstddef>
#include <string>

namespace korvelo {

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};

// The size argument of the header functions must be exactly this (48 on
// this 64-bit platform; pointers make the record larger than 32 bytes).
inline constexpr UINT WaveHdrSize = sizeof(WAVEHDR);

inline constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);
inline constexpr WORD WAVE_FORMAT_PCM = 1;

// waveInOpen flags.
inline constexpr DWORD WAVE_FORMAT_QUERY = 0x1;
inline constexpr DWORD CALLBACK_NULL = 0x0;
inline constexpr DWORD CALLBACK_WINDOW = 0x10000;
inline constexpr DWORD CALLBACK_TYPEMASK = 0x70000;

// WAVEHDR dwFlags bits.
inline constexpr DWORD WHDR_DONE = 0x1;
inline constexpr DWORD WHDR_PREPARED = 0x2;
inline constexpr DWORD WHDR_INQUEUE = 0x10;

// Posted once for every buffer the device gives back (full, or by reset).
inline constexpr UINT MM_WIM_DATA = 0x3C0;

// The only sample rate and the widths the tuner asks for.
inline constexpr DWORD WaveRate = 4096;

struct WaveNotification {
    HWND target;
    UINT message;
    HWAVEIN device;
    WAVEHDR* header;
};

// Receives notifications, possibly on a capture thread. post() must only
// queue: it must not call back into this API.
class NotificationSink {
public:
    virtual ~NotificationSink() = default;
    virtual void post(const WaveNotification& notification) = 0;
};

// The sink for every later notification; nullptr drops them.
void waveSetNotificationSink(NotificationSink* sink);

struct WaveBackendOptions {
    std::string backend;    // "alsa" (the default when empty), "recording", "fake"
    std::string device;     // ALSA PCM name; empty: KORVELO_DEVICE, else "default"
    std::string inputFile;  // the recording for "recording"
};

// Replaces the back end (closing whatever the old one held). Answers
// MMSYSERR_NODRIVER for an unknown name and MMSYSERR_ERROR when the back end
// cannot be made (a recording that cannot be read); waveBackendError() then
// says why. Until called, the first API call selects "alsa" with defaults.
MMRESULT waveSelectBackend(const WaveBackendOptions& options);
std::string waveBackendError();
// The name of the back end in use ("alsa", "recording", "fake").
std::string waveBackendName();

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                    DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveInStart(HWAVEIN hwi);
MMRESULT waveInReset(HWAVEIN hwi);
MMRESULT waveInClose(HWAVEIN hwi);

} // namespace korvelo
