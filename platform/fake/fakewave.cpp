// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/fakewave.h"

#include "platform/mm/waveengine.h"

#include <algorithm>

namespace korvelo {

// Puts scripted answers, a call log and held notifications around a WaveEngine whose capture
// source a test drives by hand. The source keeps the two callbacks that run() receives: pushed
// samples go to one, a lost stream is reported through the other. A wave call takes its scripted
// result, runs the engine unless that is non-zero, and is then logged. The engine's notifications
// come back through post(), which holds them or passes them on. Neither this class's mutex nor the
// back end's is held while calling the engine, a callback or the sink.
class FakeWaveBackend::ManualSource final : public CaptureSource {
public:
    MMRESULT query(const WAVEFORMATEX&) override { return MMSYSERR_NOERROR; }
    MMRESULT run(const WAVEFORMATEX&, Deliver deliver, Lost lost) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_deliver = std::move(deliver);
            m_lost = std::move(lost);
            if (!m_loseOnRun)
                return MMSYSERR_NOERROR;
            // Cleared so that one request breaks one run. The scope ends before lose(), which
            // locks the same mutex again.
            m_loseOnRun = false;
        }
        // Breaks as soon as it has started, before the open has returned.
        lose();
        return MMSYSERR_NOERROR;
    }
    void loseOnNextRun()
    {
        std::lock_guard lock(m_mutex);
        m_loseOnRun = true;
    }
    // Without callbacks, later pushes and losses do nothing until run() stores new ones.
    void halt() override
    {
        std::lock_guard lock(m_mutex);
        m_deliver = nullptr;
        m_lost = nullptr;
    }
    void lose()
    {
        Lost l;
        {
            std::lock_guard lock(m_mutex);
            l = std::move(m_lost);
            // Samples pushed after the loss are dropped until the next run().
            m_deliver = nullptr;
        }
        if (l)
            l();
    }
    void push(const std::byte* data, std::size_t bytes)
    {
        Deliver d;
        {
            std::lock_guard lock(m_mutex);
            // Copied rather than moved, since later pushes need it too.
            d = m_deliver;
        }
        if (d)
            d(data, bytes);
    }

private:
    std::mutex m_mutex;
    Deliver m_deliver;
    Lost m_lost;
    bool m_loseOnRun = false;
};

FakeWaveBackend::FakeWaveBackend()
{
    auto source = std::make_unique<ManualSource>();
    // Taken before the move empties the unique_ptr. The engine owns the source from then on, so
    // this pointer is good for as long as m_engine lives.
    m_source = source.get();
    m_engine = std::make_unique<WaveEngine>(std::move(source),
                                            [this](const WaveNotification& n) { post(n); });
}

// Defined here because WaveEngine is incomplete in the header. m_engine is the last member and so
// is destroyed first, while the mutex and queue that post() uses still exist.
FakeWaveBackend::~FakeWaveBackend() = default;

void FakeWaveBackend::queueResult(const std::string& function, MMRESULT result)
{
    std::lock_guard lock(m_mutex);
    m_script.queue(function, result);
}

void FakeWaveBackend::setDefaultResult(const std::string& function, MMRESULT result)
{
    std::lock_guard lock(m_mutex);
    m_script.setDefault(function, result);
}

void FakeWaveBackend::refuseBits(WORD bits)
{
    std::lock_guard lock(m_mutex);
    m_refusedBits.push_back(bits);
}

void FakeWaveBackend::queuePrepareFlags(DWORD flags)
{
    std::lock_guard lock(m_mutex);
    m_prepareFlags.push_back(flags);
}

void FakeWaveBackend::feed(const std::vector<std::byte>& bytes)
{
    m_source->push(bytes.data(), bytes.size());
}

void FakeWaveBackend::feedSamples16(const std::vector<std::int16_t>& samples)
{
    std::vector<std::byte> bytes;
    bytes.reserve(samples.size() * 2);
    for (std::int16_t s : samples) {
        // Low byte first. Going through unsigned keeps the shift free of sign bits: -2 becomes
        // 0xFFFE and is fed as FE, FF.
        const auto u = static_cast<std::uint16_t>(s);
        bytes.push_back(static_cast<std::byte>(u & 0xFF));
        bytes.push_back(static_cast<std::byte>(u >> 8));
    }
    feed(bytes);
}

void FakeWaveBackend::feedSamples8(const std::vector<std::uint8_t>& samples)
{
    std::vector<std::byte> bytes;
    bytes.reserve(samples.size());
    for (std::uint8_t s : samples)
        bytes.push_back(static_cast<std::byte>(s));
    feed(bytes);
}

void FakeWaveBackend::loseStream()
{
    m_source->lose();
}

void FakeWaveBackend::loseStreamAsItStarts()
{
    m_source->loseOnNextRun();
}

std::size_t FakeWaveBackend::pendingNotifications() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

std::size_t FakeWaveBackend::deliverNotifications()
{
    std::vector<WaveNotification> out;
    {
        std::lock_guard lock(m_mutex);
        // Takes the whole batch under the lock and posts it without. What arrives during the
        // posting lands in the emptied queue and is not in the returned count.
        out.swap(m_pending);
    }
    for (const auto& n : out)
        wavePostToSink(n);
    return out.size();
}

void FakeWaveBackend::setDeliverImmediately(bool immediately)
{
    {
        std::lock_guard lock(m_mutex);
        // Set before the flush, so a notification arriving in between goes straight through
        // instead of being left in the queue.
        m_immediate = immediately;
    }
    if (immediately)
        deliverNotifications();
}

void FakeWaveBackend::post(const WaveNotification& notification)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_immediate) {
            m_pending.push_back(notification);
            return;
        }
    }
    wavePostToSink(notification);
}

std::vector<FakeWaveCall> FakeWaveBackend::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::string> FakeWaveBackend::callNames() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& c : m_calls)
        names.push_back(c.function);
    return names;
}

void FakeWaveBackend::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

bool FakeWaveBackend::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

// Uses up one queued result per call, so each wave call must ask exactly once.
std::optional<MMRESULT> FakeWaveBackend::scripted(const std::string& function)
{
    std::lock_guard lock(m_mutex);
    return m_script.take(function);
}

// A scripted zero still runs the work but hides its answer: if the engine fails, the caller and
// the log see MMSYSERR_NOERROR. A scripted error skips the work altogether.
MMRESULT FakeWaveBackend::logged(FakeWaveCall call, const std::optional<MMRESULT>& script,
                                 const std::function<MMRESULT()>& work, const HWAVEIN* opened)
{
    MMRESULT r = script.value_or(MMSYSERR_NOERROR);
    if (r == MMSYSERR_NOERROR) {
        const MMRESULT own = work();
        if (!script)
            r = own;
    }
    call.result = r;
    if (opened && r == MMSYSERR_NOERROR)
        call.handle = *opened;
    // Locked only now because the work itself may lock m_mutex, in refuses() or post() for
    // example. Numbering and appending under one lock keeps this log in ascending number order.
    std::lock_guard lock(m_mutex);
    call.number = nextFakeCallNumber();
    m_calls.push_back(std::move(call));
    return r;
}

// Copies the header's fields before the engine can change them; the log keeps the pointer as well,
// which refers to the caller's own header.
static FakeWaveCall headerCall(const char* function, HWAVEIN handle, WAVEHDR& header)
{
    FakeWaveCall c;
    c.function = function;
    c.handle = handle;
    c.header = &header;
    c.flagsBefore = header.dwFlags;
    c.bufferLength = header.dwBufferLength;
    c.data = header.lpData;
    return c;
}

bool FakeWaveBackend::refuses(WORD bits) const
{
    std::lock_guard lock(m_mutex);
    return std::find(m_refusedBits.begin(), m_refusedBits.end(), bits) != m_refusedBits.end();
}

MMRESULT FakeWaveBackend::query(UINT deviceId, const WAVEFORMATEX& format, DWORD flags)
{
    FakeWaveCall c;
    c.function = "waveInOpen(query)";
    c.deviceId = deviceId;
    c.format = format;
    c.flags = flags;
    // A scripted zero accepts even a refused bit depth, since the answer of the work is then
    // discarded.
    return logged(c, scripted(c.function), [&] {
        return refuses(format.wBitsPerSample) ? WAVERR_BADFORMAT : MMSYSERR_NOERROR;
    });
}

MMRESULT FakeWaveBackend::open(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX& format,
                               DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    FakeWaveCall c;
    c.function = "waveInOpen";
    c.deviceId = deviceId;
    c.format = format;
    c.callback = callback;
    c.instance = instance;
    c.flags = flags;
    auto script = scripted(c.function);
    // The refusal is passed on as if scripted, so the engine is not reached. With 16 refused and
    // nothing scripted, a 16-bit open answers WAVERR_BADFORMAT; with a scripted zero it goes to
    // the engine.
    if (!script && refuses(format.wBitsPerSample))
        script = WAVERR_BADFORMAT;
    const MMRESULT r = logged(c, script, [&] {
        const MMRESULT own = m_engine->open(handle, deviceId, format, callback, instance, flags);
        // Follows the engine's own answer, not the scripted one, so isOpen() tells whether the
        // engine really opened.
        if (own == MMSYSERR_NOERROR) {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        return own;
    }, handle);
    return r;
}

MMRESULT FakeWaveBackend::prepare(HWAVEIN handle, WAVEHDR& header)
{
    const FakeWaveCall c = headerCall("waveInPrepareHeader", handle, header);
    const MMRESULT r = logged(c, scripted(c.function), [&] { return m_engine->prepare(handle, header); });
    std::lock_guard lock(m_mutex);
    // Applied after the engine has set its flags, and also when the prepare failed. The entry
    // replaces dwFlags as a whole, and one is used per prepare.
    if (!m_prepareFlags.empty()) {
        header.dwFlags = m_prepareFlags.front();
        m_prepareFlags.pop_front();
    }
    return r;
}

MMRESULT FakeWaveBackend::unprepare(HWAVEIN handle, WAVEHDR& header)
{
    const FakeWaveCall c = headerCall("waveInUnprepareHeader", handle, header);
    return logged(c, scripted(c.function), [&] { return m_engine->unprepare(handle, header); });
}

MMRESULT FakeWaveBackend::addBuffer(HWAVEIN handle, WAVEHDR& header)
{
    const FakeWaveCall c = headerCall("waveInAddBuffer", handle, header);
    return logged(c, scripted(c.function), [&] { return m_engine->addBuffer(handle, header); });
}

MMRESULT FakeWaveBackend::start(HWAVEIN handle)
{
    FakeWaveCall c;
    c.function = "waveInStart";
    c.handle = handle;
    return logged(c, scripted(c.function), [&] { return m_engine->start(handle); });
}

MMRESULT FakeWaveBackend::reset(HWAVEIN handle)
{
    FakeWaveCall c;
    c.function = "waveInReset";
    c.handle = handle;
    return logged(c, scripted(c.function), [&] { return m_engine->reset(handle); });
}

MMRESULT FakeWaveBackend::close(HWAVEIN handle)
{
    FakeWaveCall c;
    c.function = "waveInClose";
    c.handle = handle;
    return logged(c, scripted(c.function), [&] {
        const MMRESULT own = m_engine->close(handle);
        // A scripted error skips this work, so the device then still counts as open.
        if (own == MMSYSERR_NOERROR) {
            std::lock_guard lock(m_mutex);
            m_open = false;
        }
        return own;
    });
}

std::unique_ptr<WaveBackend> makeFakeWaveBackend()
{
    return std::make_unique<FakeWaveBackend>();
}

// The pointer carries no ownership and must not be kept beyond a change of back end.
FakeWaveBackend* waveFakeBackend()
{
    return dynamic_cast<FakeWaveBackend*>(waveBackendInUse().get());
}

} // namespace korvelo
