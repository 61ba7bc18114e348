// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage view's settings on Windows, in the "stage" section of
// %APPDATA%\Korvelo\korvelo.ini under the keys the Linux view keeps (its
// own tunings as "ownTunings\size" and "ownTunings\N\name", "...\notes",
// N from 1): read once when made, each written the moment it changes.
// What a file edited by hand spoils is read as Linux reads it: an unknown
// mode or instrument, or a reference out of range, is the default; an own
// tuning that parseUserTuning refuses is left out, and at most
// MaxOwnTunings are read.

#include "core/stage/stagenotes.h"

#include <string>
#include <vector>

namespace korvelo::win32 {

class StageIni {
public:
    static constexpr int MaxOwnTunings = 200;

    // The file's path; its folder is made when a value is first written.
    explicit StageIni(std::wstring path);
    // %APPDATA%\Korvelo\korvelo.ini
    static std::wstring defaultPath();

    const std::string& mode() const { return m_mode; }
    void setMode(const std::string& id);
    const std::string& instrument() const { return m_instrument; }
    void setInstrument(const std::string& id);
    const std::string& tuning() const { return m_tuning; }
    void setTuning(const std::string& name);
    int referenceTenths() const { return m_referenceTenths; }
    void setReferenceTenths(int tenths);
    bool mute() const { return m_mute; }
    void setMute(bool on);
    bool largeText() const { return m_largeText; }
    void setLargeText(bool on);
    // The wave-input device's name; "default": the wave mapper.
    const std::string& input() const { return m_input; }
    void setInput(const std::string& name);
    // The window's rectangle, "left,top,right,bottom"; empty: none kept.
    const std::string& geometry() const { return m_geometry; }
    void setGeometry(const std::string& geometry);
    // The fixed string, 0-based; -1: chosen from the reading.
    int string() const { return m_string; }
    void setString(int string);
    const std::vector<stage::Tuning>& ownTunings() const { return m_ownTunings; }
    // Keeps them all; false, and nothing kept, beyond MaxOwnTunings.
    bool setOwnTunings(const std::vector<stage::Tuning>& all);

    const std::wstring& path() const { return m_path; }

private:
    std::string read(const char* key, const char* fallback) const;
    void write(const std::string& key, const std::string& value);

    std::wstring m_path;
    std::string m_mode = "tuning";
    std::string m_instrument = "guitar";
    std::string m_tuning;
    int m_referenceTenths = stage::ReferenceDefaultTenths;
    bool m_mute = false;
    bool m_largeText = false;
    std::string m_input = "default";
    std::string m_geometry;
    int m_string = -1;
    std::vector<stage::Tuning> m_ownTunings;
};

} // namespace korvelo::win32
