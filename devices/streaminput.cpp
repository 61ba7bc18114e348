// SPDX-License-Identifier: GPL-3.0-or-later
#include "devices/streaminput.h"

#include "devices/wavein.h"
#include "platform/mm/multimedia.h"

#if defined(_WIN32) && !defined(KORVELO_MM_LAYER)
#define KORVELO_STREAM_WINMM 1
#include "platform/win32/windowprocedure.h"
#include <mutex>
#include <stdexcept>
#else
#include "platform/mm/waveapi.h"
#endif

namespace korvelo {

namespace {

// The handle kept as a number: the system's is a pointer, our layer's a number.
#ifdef KORVELO_STREAM_WINMM
HWAVEIN asHandle(std::uintptr_t bits) { return reinterpret_cast<HWAVEIN>(bits); }
std::uintptr_t asBits(HWAVEIN handle) { return reinterpret_cast<std::uintptr_t>(handle); }
#else
HWAVEIN asHandle(std::uintptr_t bits) { return static_cast<HWAVEIN>(bits); }
std::uintptr_t asBits(HWAVEIN handle) { return static_cast<std::uintptr_t>(handle); }
#endif

} // namespace

struct StreamInput::Buffer {
    WAVEHDR header{};
    std::vector<std::int16_t> memory = std::vector<std::int16_t>(BufferSamples);
};

#ifdef KORVELO_STREAM_WINMM

namespace {

constexpr wchar_t SinkClass[] = L"KorveloStreamSink";
// wParam: the session the buffer was given back in; lParam: its header.
constexpr UINT ReturnedMessage = WM_APP + 0x53;

} // namespace

// winmm's callback runs on a thread of its own, where little but
// PostMessage may be called: it posts each buffer given back, with the
// session it belongs to, to a message-only window of the owner's thread,
// whose procedure hands it on there.
struct StreamInput::Sink final {
    explicit Sink(StreamInput* o) : owner(o)
    {
        static std::once_flag once;
        std::call_once(once, [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &WindowProcedure<Sink>::procedure;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = SinkClass;
            RegisterClassExW(&wc);
        });
        CreateWindowExW(0, SinkClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), this);
        if (!m_window)
            throw std::runtime_error("the wave input's message window was refused (error "
                                     + std::to_string(GetLastError()) + ")");
    }
    ~Sink()
    {
        WindowProcedure<Sink>::release(m_window);
        DestroyWindow(m_window);
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    static void CALLBACK arrived(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR header, DWORD_PTR)
    {
        if (message != WIM_DATA)
            return;
        auto* sink = reinterpret_cast<Sink*>(instance);
        const std::uint64_t session = sink->owner->m_session;
        PostMessageW(sink->m_window, ReturnedMessage, static_cast<WPARAM>(session), static_cast<LPARAM>(header));
    }

    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == ReturnedMessage) {
            owner->returned(reinterpret_cast<void*>(lParam), static_cast<std::uint64_t>(wParam));
            return 0;
        }
        return DefWindowProcW(m_window, message, wParam, lParam);
    }

    StreamInput* owner;
    HWND m_window = nullptr;
};

#else

namespace {

// The handle the stream's notifications carry; the classic window uses
// another, and the two never run in one process.
constexpr std::uintptr_t StreamWindow = 0x5354;

} // namespace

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

#endif

StreamInput::StreamInput(Post post, Samples samples, Failure failure)
    : m_post(std::move(post)), m_samples(std::move(samples)), m_failure(std::move(failure)),
      m_sink(std::make_unique<Sink>(this))
{
    for (std::size_t i = 0; i < Buffers; ++i)
        m_buffers.push_back(std::make_unique<Buffer>());
    m_converted.resize(BufferSamples);
#ifndef KORVELO_STREAM_WINMM
    waveSetNotificationSink(m_sink.get());
#endif
}

StreamInput::~StreamInput()
{
    stop();
#ifndef KORVELO_STREAM_WINMM
    waveSetNotificationSink(nullptr);
#endif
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
#ifdef KORVELO_STREAM_WINMM
        result = waveInOpen(&handle, m_device == Mapper ? WAVE_MAPPER : m_device, &format,
                            reinterpret_cast<DWORD_PTR>(&Sink::arrived), reinterpret_cast<DWORD_PTR>(m_sink.get()),
                            CALLBACK_FUNCTION);
#else
        // The wave mapper: which capture device it opens is selectCaptureDevice's choice.
        result = waveInOpen(&handle, WAVE_MAPPER, &format, static_cast<DWORD_PTR>(StreamWindow), 0,
                            CALLBACK_WINDOW);
#endif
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
    m_handle = asBits(handle);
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
    const auto handle = asHandle(m_handle);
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
    const MMRESULT result = waveInAddBuffer(asHandle(m_handle), h, WaveHdrSize);
    if (result != MMSYSERR_NOERROR)
        fail(startErrorMessage(static_cast<std::int32_t>(result)));
}

void StreamInput::fail(const std::string& message)
{
    stop();
    m_failure(message);
}

#ifndef KORVELO_STREAM_WINMM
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
#endif

} // namespace korvelo
