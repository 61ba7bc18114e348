// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave-input device and its one capture buffer.

#include "platform/mm/multimedia.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvelo {

struct DeviceState;
class TWav;

// TWaveInp and TWav work on the DeviceState they are made on: its WaveInp,
// Wav, BitsPerSample, WaveResult and WaveInputDevice.
class TWaveInp {
public:
    explicit TWaveInp(DeviceState& devices) : m_devices(devices) {}
    // A block still watched (no Close since its Capture) is no longer.
    ~TWaveInp();
    TWaveInp(const TWaveInp&) = delete;
    TWaveInp& operator=(const TWaveInp&) = delete;

    WAVEFORMATEX Format{};
    HWAVEIN Handle{};
    std::int32_t LastResult = 0;
    HWND CallbackWindow{};

    // Chooses 16 or else 8 bits per sample by querying the device.
    void ProbeFormat(HWND Window);
    void Open();
    void AddBuffer(TWav* W);
    void Start();
    // Unprepares Wav's header, resets and closes; Handle keeps its value.
    void Close();
    // One block of N samples: open, buffer, prepare, queue, start, always on
    // the state's WaveInp and Wav, whichever TWaveInp it is called on. Ends
    // the program when the device cannot be opened.
    void Capture(std::int32_t N);

private:
    DeviceState& m_devices;
};

class TWav {
public:
    explicit TWav(DeviceState& devices) : m_devices(devices) {}
    TWav(const TWav&) = delete;
    TWav& operator=(const TWav&) = delete;

    std::int16_t* Samples16 = nullptr;
    std::uint8_t* Samples8 = nullptr;
    WAVEHDR Header{};
    void* Buffer = nullptr;
    std::int32_t LastResult = 0;

    void Allocate(std::int32_t N);
    void Prepare();
    void Unprepare();

private:
    DeviceState& m_devices;
    // One buffer of the largest block, reused: the device may write into it
    // from Prepare until Close, and the handler reads it after Close until
    // the next Allocate. It grows only for a block larger than any before.
    std::vector<std::int16_t> m_memory;
};

// The message texts.
extern const std::string SoundCardMessage;
extern const std::string DeviceBusyMessage;
std::string waveInputErrorMessage(std::int32_t code);  // "Wave Input Error# : N"
std::string startErrorMessage(std::int32_t code);      // "WaveIn Rec error# : N"

} // namespace korvelo
