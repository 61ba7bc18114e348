// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scripted mixer for tests: a number of devices, whether the wave-output
// line and its mute control exist, the switch itself, a result per call, and
// a log of every call with its arguments.

#include "platform/fake/scriptedresults.h"
#include "platform/mm/boundedcall.h"
#include "platform/mm/mixerapi.h"
#include "platform/mm/wavebackend.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvelo {

struct FakeMixerCall {
    std::string function;  // "mixerOpen", "mixerGetLineInfoA", ...
    HMIXER handle{};
    UINT deviceId = 0;
    DWORD flags = 0;
    DWORD componentType = 0;  // mixerGetLineInfoA
    DWORD lineId = 0;         // mixerGetLineControlsA
    DWORD controlType = 0;    // mixerGetLineControlsA
    DWORD controlId = 0;      // details
    DWORD channels = 0;       // details
    DWORD value = 0;          // the value written by mixerSetControlDetails
    MMRESULT result = 0;
    std::uint64_t number = 0; // order among the calls of both fakes
};

class FakeMixerBackend final : public MixerBackend {
public:
    static constexpr DWORD WaveOutLineId = 0x00010000;
    static constexpr DWORD MuteControlId = 0x00010001;
    // A slow call is bounded as the ALSA back end bounds its calls: it
    // answers as a missing mixer would (MMSYSERR_NODRIVER, no devices) when
    // it takes longer, and so does every call while it is still under way.
    static constexpr std::chrono::milliseconds CallLimit{500};
    // What a call that never answers waits before it ends by itself.
    static constexpr std::chrono::seconds NeverAnswers{60};

    FakeMixerBackend() = default;
    ~FakeMixerBackend() override;
    FakeMixerBackend(const FakeMixerBackend&) = delete;
    FakeMixerBackend& operator=(const FakeMixerBackend&) = delete;

    void setNumDevs(UINT count);
    void setHasWaveOutLine(bool has);
    void setHasMuteControl(bool has);
    void setMuted(bool muted);
    bool muted() const;
    // As for the fake wave input: queued results first, then defaults; a
    // scripted non-zero result does nothing else.
    void queueResult(const std::string& function, MMRESULT result);
    void setDefaultResult(const std::string& function, MMRESULT result);
    // Every call of `function` takes `delay` before it does its work, as on
    // a loaded sound server; without one (std::nullopt) it never answers.
    void setSlowCall(const std::string& function, std::optional<std::chrono::milliseconds> delay);

    std::vector<FakeMixerCall> calls() const;
    std::vector<std::string> callNames() const;
    void clearCalls();
    int openHandles() const;

    UINT numDevs() override;
    MMRESULT open(HMIXER* handle, UINT deviceId) override;
    MMRESULT lineInfo(HMIXER handle, MIXERLINEA& line, DWORD flags) override;
    MMRESULT lineControls(HMIXER handle, MIXERLINECONTROLSA& controls, DWORD flags) override;
    MMRESULT getDetails(HMIXER handle, MIXERCONTROLDETAILS& details, DWORD flags) override;
    MMRESULT setDetails(HMIXER handle, const MIXERCONTROLDETAILS& details, DWORD flags) override;
    MMRESULT close(HMIXER handle) override;

private:
    // Waits out a slow call within the bound; false when it overran.
    bool answersInTime(const std::string& function);
    MMRESULT late(const FakeMixerCall& call);
    template <class Work>
    MMRESULT onOpenMixer(const FakeMixerCall& call, Work work);
    bool scripted(const std::string& function, MMRESULT& result);
    MMRESULT record(FakeMixerCall call, MMRESULT result);
    bool isOpen(HMIXER handle) const;
    bool refused(const FakeMixerCall& call, MMRESULT& result);

    mutable std::mutex m_mutex;
    UINT m_numDevs = 1;
    bool m_hasLine = true;
    bool m_hasControl = true;
    bool m_muted = false;
    ScriptedResults m_script;
    std::vector<FakeMixerCall> m_calls;
    std::vector<HMIXER> m_open;
    std::uintptr_t m_nextHandle = 1;

    // Ends the waits of the slow calls (at the latest when the fake goes).
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    std::map<std::string, std::optional<std::chrono::milliseconds>> m_slow;
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    BoundedCalls m_bounded{CallLimit};
};

// The fake mixer in use, or nullptr when another back end is selected.
FakeMixerBackend* mixerFakeBackend();

} // namespace korvelo
