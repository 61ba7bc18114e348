// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/streaminput.h"

#include "devices/wavein.h"
#include "platform/mm/waveapi.h"

namespace korvelo {

namespace {

// The handle the stream's notifications carry; the classic window uses
// another, and the two never run in one process.
constexpr std::uintptr_t StreamWindow = 0x5354;

} // namespace

struct StreamInput::Buffer {
    WAVEHDR header{};
    std::vector<std::int16_t> memory = std::vector<std::int16_t>(BufferSamples);
};

// Carries each buffer given back to the owner's thread with the session it
// belongs to, so that a buffer of a stopped stream is recognised there.
struct StreamInput::Sink final : NotificationSink {
    explicit Sink(StreamInput* o) : owner(o) {}
    void post(const WaveNotification& n) override
    {
        if (n.message != MM_WIM_DATA || n.target != static_cast<HWND>(StreamWindow))
            return;
        StreamInput* o = owner;
        const std::uint64_t session = o->m_session;
        void* header = n.header;
        o->m_post([o, header, session] { o->returned(header, session); });
    }
    StreamInput* owner;
};

StreamInput::StreamInput(Post post, Samples samples, Failure failure)
    : m_post(std::move(post)), m_samples(std::move(samples)), m_failure(std::move(failure)),
      m_sink(std::make_unique<Sink>(this))
{
    for (std::size_t i = 0; i < Buffers; ++i)
        m_buffers.push_back(std::make_unique<Buffer>());
    m_converted.resize(BufferSamples);
    waveSetNotificationSink(m_sink.get());
}

StreamInput::~StreamInput()
{
    stop();
    waveSetNotificationSink(nullptr);
}

bool StreamInput::start(std::string* error)
{
    if (m_running)
        return true;
    ++m_session;
    HWAVEIN handle{};
    MMRESULT result = MMSYSERR_ERROR;
    for (int bits : {16, 8}) {
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, WaveRate, static_cast<DWORD>(WaveRate * bits / 8),
                            static_cast<WORD>(bits / 8), static_cast<WORD>(bits), 0};
        // The wave mapper: which capture device it opens is selectCaptureDevice's choice.
        result = waveInOpen(&handle, WAVE_MAPPER, &format, static_cast<DWORD_PTR>(StreamWindow), 0,
                            CALLBACK_WINDOW);
        m_bits = bits;
        if (result != WAVERR_BADFORMAT)
            break;
    }
    if (result != MMSYSERR_NOERROR) {
        if (error)
            *error = result == MMSYSERR_ALLOCATED ? DeviceBusyMessage
                     : result == MMSYSERR_BADDEVICEID ? SoundCardMessage
                                                      : waveInputErrorMessage(static_cast<std::int32_t>(result));
        return false;
    }
    m_handle = static_cast<std::uintptr_t>(handle);
    const DWORD bytes = static_cast<DWORD>(BufferSamples * static_cast<std::size_t>(m_bits / 8));
    for (auto& b : m_buffers) {
        b->header = WAVEHDR{};
        b->header.lpData = reinterpret_cast<char*>(b->memory.data());
        b->header.dwBufferLength = bytes;
        result = waveInPrepareHeader(handle, &b->header, WaveHdrSize);
        if (result == MMSYSERR_NOERROR)
            result = waveInAddBuffer(handle, &b->header, WaveHdrSize);
        if (result != MMSYSERR_NOERROR)
            break;
    }
    if (result == MMSYSERR_NOERROR)
        result = waveInStart(handle);
    m_running = true;
    if (result != MMSYSERR_NOERROR) {
        stop();
        if (error)
            *error = startErrorMessage(static_cast<std::int32_t>(result));
        return false;
    }
    return true;
}

void StreamInput::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_session;
    const auto handle = static_cast<HWAVEIN>(m_handle);
    waveInReset(handle);
    for (auto& b : m_buffers)
        if (b->header.dwFlags & WHDR_PREPARED)
            waveInUnprepareHeader(handle, &b->header, WaveHdrSize);
    waveInClose(handle);
}

void StreamInput::returned(void* header, std::uint64_t session)
{
    if (!m_running || session != m_session)
        return;
    auto* h = static_cast<WAVEHDR*>(header);
    const std::size_t width = static_cast<std::size_t>(m_bits / 8);
    const std::size_t count = h->dwBytesRecorded / width;
    if (count < BufferSamples) {
        // Only a reset gives a buffer back part-filled, and only stop()
        // resets: the stream was lost.
        fail(waveInputErrorMessage(MMSYSERR_BADDEVICEID));
        return;
    }
    const std::int16_t* samples = reinterpret_cast<const std::int16_t*>(h->lpData);
    if (m_bits == 8) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(h->lpData);
        for (std::size_t i = 0; i < count; ++i)
            m_converted[i] = static_cast<std::int16_t>((bytes[i] - 128) * 256);
        samples = m_converted.data();
    }
    m_samples(samples, count);
    if (!m_running || session != m_session)
        return;  // stopped from inside the call
    h->dwFlags &= ~WHDR_DONE;
    h->dwBytesRecorded = 0;
    const MMRESULT result = waveInAddBuffer(static_cast<HWAVEIN>(m_handle), h, WaveHdrSize);
    if (result != MMSYSERR_NOERROR)
        fail(startErrorMessage(static_cast<std::int32_t>(result)));
}

void StreamInput::fail(const std::string& message)
{
    stop();
    m_failure(message);
}

bool selectCaptureDevice(const std::string& device, std::string* error)
{
    const std::string backend = waveBackendName();
    if (backend != "alsa")
        return true;  // a recording or a script plays whatever is chosen
    if (waveSelectBackend({backend, device, std::string()}) != MMSYSERR_NOERROR) {
        if (error)
            *error = waveBackendError();
        return false;
    }
    return true;
}

} // namespace korvelo
