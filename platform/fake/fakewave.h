// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scripted wave-input back end for tests. By default it behaves as a
// device that captures every format the tuner asks for; a test scripts the
// result of any call, the flags a prepare leaves, feeds samples by hand and
// decides when the notifications reach the sink. Every call is logged with
// its arguments.

#include "platform/fake/scriptedresults.h"
#include "platform/mm/wavebackend.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvelo {

class WaveEngine;

struct FakeWaveCall {
    std::string function;  // "waveInOpen(query)", "waveInOpen", "waveInPrepareHeader", ...
    HWAVEIN handle{};
    UINT deviceId = 0;
    WAVEFORMATEX format{};
    DWORD_PTR callback = 0;
    DWORD_PTR instance = 0;
    DWORD flags = 0;
    WAVEHDR* header = nullptr;
    DWORD flagsBefore = 0;    // the header's dwFlags when the call came in
    DWORD bufferLength = 0;   // the header's dwBufferLength when the call came in
    char* data = nullptr;     // the header's lpData when the call came in
    MMRESULT result = 0;
    std::uint64_t number = 0; // order among the calls of both fakes
};

class FakeWaveBackend final : public WaveBackend {
public:
    FakeWaveBackend();
    ~FakeWaveBackend() override;

    // Scripting. A scripted non-zero result is answered without doing
    // anything; a scripted 0 lets the call do its work. Queued results are
    // used first (one per call), then the per-function default, then the
    // device's own answer. Function names as in the log, e.g. "waveInStart";
    // the two forms of open are "waveInOpen(query)" and "waveInOpen".
    void queueResult(const std::string& function, MMRESULT result);
    void setDefaultResult(const std::string& function, MMRESULT result);
    // Formats the device refuses (answer WAVERR_BADFORMAT), by bits per sample.
    void refuseBits(WORD bits);
    // The dwFlags that the next prepare leaves in the header, whatever it answers.
    void queuePrepareFlags(DWORD flags);

    // Samples arriving from the microphone, in the open format's bytes.
    void feed(const std::vector<std::byte>& bytes);
    void feedSamples16(const std::vector<std::int16_t>& samples);
    void feedSamples8(const std::vector<std::uint8_t>& samples);
    // The stream breaks as when the sound server goes away: the queued
    // buffers come back with what they hold and nothing more arrives until
    // the next open.
    void loseStream();
    // The stream of the next open breaks as soon as it has started, before
    // that open returns.
    void loseStreamAsItStarts();

    // Notifications are held until the test lets them go.
    std::size_t pendingNotifications() const;
    // Posts the held notifications to the installed sink; answers how many.
    std::size_t deliverNotifications();
    // Or let them through at once, as a real device does.
    void setDeliverImmediately(bool immediately);

    std::vector<FakeWaveCall> calls() const;
    std::vector<std::string> callNames() const;
    void clearCalls();
    bool isOpen() const;

    MMRESULT query(UINT deviceId, const WAVEFORMATEX& format, DWORD flags) override;
    MMRESULT open(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX& format,
                  DWORD_PTR callback, DWORD_PTR instance, DWORD flags) override;
    MMRESULT prepare(HWAVEIN handle, WAVEHDR& header) override;
    MMRESULT unprepare(HWAVEIN handle, WAVEHDR& header) override;
    MMRESULT addBuffer(HWAVEIN handle, WAVEHDR& header) override;
    MMRESULT start(HWAVEIN handle) override;
    MMRESULT reset(HWAVEIN handle) override;
    MMRESULT close(HWAVEIN handle) override;

private:
    class ManualSource;
    std::optional<MMRESULT> scripted(const std::string& function);
    bool refuses(WORD bits) const;
    // Logs the call once it is done; `opened`, when given, is the handle an
    // open wrote.
    MMRESULT logged(FakeWaveCall call, const std::optional<MMRESULT>& script,
                    const std::function<MMRESULT()>& work, const HWAVEIN* opened = nullptr);
    void post(const WaveNotification& notification);

    mutable std::mutex m_mutex;
    ScriptedResults m_script;
    std::deque<DWORD> m_prepareFlags;
    std::vector<WORD> m_refusedBits;
    std::vector<FakeWaveCall> m_calls;
    std::vector<WaveNotification> m_pending;
    bool m_immediate = false;
    bool m_open = false;
    ManualSource* m_source = nullptr;  // owned by m_engine
    std::unique_ptr<WaveEngine> m_engine;
};

// The fake back end in use, or nullptr when another one is selected.
FakeWaveBackend* waveFakeBackend();

} // namespace korvelo
