// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/wavein.h"

#include "devices/blockwatch.h"
#include "devices/devicestate.h"
#include "devices/messageandhalt.h"

#include <algorithm>
#include <memory>

namespace korvelo {

// Records one block at a time through the waveIn calls. ProbeFormat settles on 16 or else 8 bits
// and leaves the choice in the shared DeviceState, from which TWav later sizes its buffer. Capture
// then opens the device, has TWav fill in and prepare its header, queues that header, starts
// recording and puts a watch on the block; Close ends the watch before it takes the rest down.
// Results land in LastResult, and failures are shown where they occur, except that of the
// unprepare, which is only recorded.
const std::string SoundCardMessage = "           This progam requires a sound card! "
                                     "\r"
                                     " No sound card found or the sound card is properly"
                                     "\r"
                                     "set up. Check you system propeties in Control Panel.";
const std::string DeviceBusyMessage = "Wave input device is already used by another application !";

std::string waveInputErrorMessage(std::int32_t code)
{
    return "Wave Input Error# : " + std::to_string(code);
}

std::string startErrorMessage(std::int32_t code)
{
    return "WaveIn Rec error# : " + std::to_string(code);
}

namespace {

// Results are stored as 32-bit signed integers, as the device calls are
// reported.
std::int32_t asResult(MMRESULT r)
{
    return static_cast<std::int32_t>(r);
}

// Open, Prepare, AddBuffer and Close report alike.
void reportDeviceResult(std::int32_t result)
{
    if (result == 0)
        return;
    if (result == asResult(MMSYSERR_ALLOCATED))
        ShowMessage(DeviceBusyMessage);
    else
        ShowMessage(waveInputErrorMessage(result));
}

HWAVEIN deviceHandle(const DeviceState& devices)
{
    // TWav keeps no handle of its own, so its header calls depend on the state's WaveInp having
    // been opened first.
    return devices.WaveInp ? devices.WaveInp->Handle : HWAVEIN{};
}

} // namespace

TWaveInp::~TWaveInp()
{
    // Neither the watch nor the note of a lost block is stored in this object, so both are dropped
    // here rather than left for a later TWaveInp to meet.
    unwatchBlock();
    forgetLostBlock();
}

void TWaveInp::ProbeFormat(HWND Window)
{
    m_devices.BitsPerSample = 16;
    CallbackWindow = Window;
    // Two queries at most: 16 bits, then 8. A second refusal brings BitsPerSample to 0, which ends
    // the loop and stays in the state.
    do {
        Format.wFormatTag = WAVE_FORMAT_PCM;
        Format.nChannels = 1;
        Format.nSamplesPerSec = WaveRate;
        Format.nAvgBytesPerSec = static_cast<DWORD>(m_devices.BitsPerSample * 4096 / 8);
        Format.nBlockAlign = static_cast<WORD>(m_devices.BitsPerSample / 8);
        Format.wBitsPerSample = static_cast<WORD>(m_devices.BitsPerSample);
        Format.cbSize = 0;
        // WAVE_FORMAT_QUERY only asks whether the format would do; nothing is opened, and Handle
        // gets its value in Open.
        m_devices.WaveResult
            = asResult(waveInOpen(&Handle, m_devices.WaveInputDevice, &Format, 0, 0, WAVE_FORMAT_QUERY));
        if (m_devices.WaveResult != 0)
            m_devices.BitsPerSample -= 8;
    } while (m_devices.WaveResult != 0 && m_devices.BitsPerSample != 0);
    LastResult = m_devices.WaveResult;

    if (m_devices.WaveResult == 0)
        return;
    if (m_devices.WaveResult == asResult(MMSYSERR_BADDEVICEID))
        ShowMessage(SoundCardMessage);
    else if (m_devices.WaveResult == asResult(MMSYSERR_ALLOCATED)
             || m_devices.WaveResult == asResult(WAVERR_BADFORMAT))
        ShowMessage(DeviceBusyMessage);
    else
        ShowMessage(waveInputErrorMessage(m_devices.WaveResult));
}

void TWaveInp::Open()
{
    LastResult = asResult(waveInOpen(&Handle, m_devices.WaveInputDevice, &Format,
                                     windowCallback(CallbackWindow), 0, CALLBACK_WINDOW));
    reportDeviceResult(LastResult);
}

void TWaveInp::AddBuffer(TWav* W)
{
    LastResult = asResult(waveInAddBuffer(Handle, &W->Header, WaveHdrSize));
    reportDeviceResult(LastResult);
}

void TWaveInp::Start()
{
    LastResult = asResult(waveInStart(Handle));
    if (LastResult != 0)
        ShowMessage(startErrorMessage(LastResult));
}

void TWaveInp::Close()
{
    unwatchBlock();
    // Callers close only after a Capture, so Wav exists; without one there
    // is no header to take back.
    if (m_devices.Wav)
        m_devices.Wav->Unprepare();
    // waveInClose refuses while buffers are still queued; the reset hands them back first.
    waveInReset(Handle);
    LastResult = asResult(waveInClose(Handle));
    reportDeviceResult(LastResult);
}

void TWaveInp::Capture(std::int32_t N)
{
    TWaveInp* device = m_devices.WaveInp ? m_devices.WaveInp.get() : this;
    // The block before did not come back: the device is lost, as when the
    // open fails for want of a device (the watch may have said so already).
    if (const LostBlock lost = takeLostBlock(); lost != LostBlock::None) {
        device->LastResult = asResult(MMSYSERR_BADDEVICEID);
        if (lost == LostBlock::Untold)
            ShowMessage(waveInputErrorMessage(device->LastResult));
        Halt();
    }
    device->Open();
    if (device->LastResult != 0)
        Halt();
    if (!m_devices.Wav)
        m_devices.Wav = std::make_unique<TWav>(m_devices);
    TWav& wav = *m_devices.Wav;
    wav.Allocate(N);
    // Queued only after Allocate, because waveInAddBuffer takes a prepared header and Allocate
    // ends by preparing it.
    device->AddBuffer(&wav);
    device->Start();
    if (device->LastResult == 0)
        watchBlock(device->CallbackWindow, device->Handle, &wav.Header, blockBound(N));
}

void TWav::Allocate(std::int32_t N)
{
    // N × BitsPerSample / 8, in 64 bits so no count can overflow; a negative
    // count gets an empty buffer, which the prepare refuses.
    const std::int64_t wanted = std::int64_t{N} * m_devices.BitsPerSample / 8;
    const std::size_t bytes = wanted > 0 ? static_cast<std::size_t>(wanted) : 0;
    // Counted in 16-bit words, rounded up, with a floor of 2048. At 8 bits, N = 5001 gives 5001
    // bytes and so 2501 words; N = 1001 needs 501 and gets 2048.
    const std::size_t elements = std::max<std::size_t>(2048, (bytes + 1) / 2);
    if (m_memory.size() < elements)
        m_memory.assign(elements, 0);
    // Set again for every block, since growing the vector may move its memory and leave the old
    // pointers dangling.
    Buffer = m_memory.data();

    Header.lpData = static_cast<char*>(Buffer);
    Header.dwBufferLength = static_cast<DWORD>(bytes);
    Header.dwBytesRecorded = 0;
    Header.dwFlags = 0;
    Samples16 = static_cast<std::int16_t*>(Buffer);
    Samples8 = static_cast<std::uint8_t*>(Buffer);
    Prepare();
}

void TWav::Prepare()
{
    const std::int32_t r = asResult(waveInPrepareHeader(deviceHandle(m_devices), &Header, WaveHdrSize));
    LastResult = r;
    // A header not marked as prepared counts as a failure even when the call reported success: r =
    // 0 becomes 1, which is then shown.
    if (Header.dwFlags != WHDR_PREPARED)
        LastResult = r + 1;
    reportDeviceResult(LastResult);
}

void TWav::Unprepare()
{
    LastResult = asResult(waveInUnprepareHeader(deviceHandle(m_devices), &Header, WaveHdrSize));
}

} // namespace korvelo
