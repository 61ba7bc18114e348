// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/stage/stageini.h"

#include "core/stage/stagemodel.h"
#include "core/stage/stageoptions.h"
#include "win32/winapp.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>

namespace korvelo::win32 {

namespace {

// Keeps the view's settings in memory and in one section of an INI file. The constructor fetches
// the keys through read; mode, instrument, reference, string and own tunings must pass a check, or
// the default stays. From then on the getters answer from memory. The single-value setters change
// their member and write the key at once, unchecked, while setOwnTunings also clears away the
// numbered entries a shorter list leaves behind.
constexpr wchar_t Section[] = L"stage";

// A whole number as the file holds it; nothing for anything else.
bool wholeNumber(const std::string& text, long* value)
{
    // Eleven characters hold the longest 32-bit number, "-2147483648". A longer run of digits is
    // refused here, and strtol holds an 11-digit overflow at the limit of long, which the callers'
    // range checks then refuse or clamp.
    if (text.empty() || text.size() > 11)
        return false;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0')
        return false;
    *value = n;
    return true;
}

// The match is exact: "True" or a missing key gives the fallback.
bool truth(const std::string& text, bool fallback)
{
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return fallback;
}

} // namespace

std::wstring StageIni::defaultPath()
{
    wchar_t* folder = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder)))
        path = folder;
    CoTaskMemFree(folder);
    if (path.empty()) {
        // Asked without a buffer, the call returns the length with the terminator; the second call
        // returns it without, so the outer resize drops the trailing null that would otherwise sit
        // in the middle of the path.
        const DWORD n = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
        if (n > 0) {
            path.resize(n);
            path.resize(GetEnvironmentVariableW(L"APPDATA", path.data(), n));
        }
    }
    return path + L"\\Korvelo\\korvelo.ini";
}

StageIni::StageIni(std::wstring path) : m_path(std::move(path))
{
    const std::string mode = read("mode", "tuning");
    if (stage::parseMode(mode))
        m_mode = mode;
    const std::string instrument = read("instrument", "guitar");
    if (instrument == stage::OwnInstrumentId || stage::instrumentById(instrument))
        m_instrument = instrument;
    m_tuning = read("tuning", "");
    long n = 0;
    // n is set only when wholeNumber succeeds, so it must be tested first.
    if (wholeNumber(read("reference", ""), &n) && n >= stage::ReferenceMinTenths && n <= stage::ReferenceMaxTenths)
        m_referenceTenths = static_cast<int>(n);
    m_mute = truth(read("mute", ""), false);
    m_largeText = truth(read("largeText", ""), false);
    m_input = read("input", "default");
    m_geometry = read("geometry", "");
    if (wholeNumber(read("string", ""), &n) && n >= -1 && n < static_cast<long>(stage::MaxTuningStrings))
        m_string = static_cast<int>(n);

    // The count is the file's word: only the bound's worth is read.
    long claimed = 0;
    if (!wholeNumber(read("ownTunings\\size", "0"), &claimed))
        claimed = 0;
    // "500" reads 200 entries, "-3" and "abc" none.
    const long count = std::clamp(claimed, 0L, static_cast<long>(MaxOwnTunings));
    for (long i = 1; i <= count; ++i) {
        const std::string at = "ownTunings\\" + std::to_string(i) + "\\";
        std::string error;
        // A refused entry leaves no gap: with entry 2 of 3 refused, entry 3 lands at index 1.
        if (auto t = stage::parseUserTuning(read((at + "name").c_str(), ""), read((at + "notes").c_str(), ""), &error))
            m_ownTunings.push_back(*t);
    }
}

std::string StageIni::read(const char* key, const char* fallback) const
{
    // Longer than any value kept: a longer one is spoilt and read cut,
    // which its own check then refuses.
    std::wstring buffer(1024, L'\0');
    const DWORD n = GetPrivateProfileStringW(Section, widen(key).c_str(), widen(fallback).c_str(), buffer.data(),
                                             static_cast<DWORD>(buffer.size()), m_path.c_str());
    buffer.resize(n);
    return narrow(buffer);
}

void StageIni::write(const std::string& key, const std::string& value)
{
    // CreateDirectoryW makes one level, the folder right above the file, and does no harm when it
    // is already there.
    const auto slash = m_path.find_last_of(L'\\');
    if (slash != std::wstring::npos)
        CreateDirectoryW(m_path.substr(0, slash).c_str(), nullptr);
    WritePrivateProfileStringW(Section, widen(key).c_str(), widen(value).c_str(), m_path.c_str());
}

void StageIni::setMode(const std::string& id)
{
    m_mode = id;
    write("mode", id);
}

void StageIni::setInstrument(const std::string& id)
{
    m_instrument = id;
    write("instrument", id);
}

void StageIni::setTuning(const std::string& name)
{
    m_tuning = name;
    write("tuning", name);
}

void StageIni::setReferenceTenths(int tenths)
{
    m_referenceTenths = tenths;
    write("reference", std::to_string(tenths));
}

void StageIni::setMute(bool on)
{
    m_mute = on;
    write("mute", on ? "true" : "false");
}

void StageIni::setLargeText(bool on)
{
    m_largeText = on;
    write("largeText", on ? "true" : "false");
}

void StageIni::setInput(const std::string& name)
{
    m_input = name;
    write("input", name);
}

void StageIni::setGeometry(const std::string& geometry)
{
    m_geometry = geometry;
    write("geometry", geometry);
}

void StageIni::setString(int string)
{
    m_string = string;
    write("string", std::to_string(string));
}

bool StageIni::setOwnTunings(const std::vector<stage::Tuning>& all)
{
    if (all.size() > static_cast<std::size_t>(MaxOwnTunings))
        return false;
    // The old count has to be read before the new size overwrites it. Going from 5 tunings to 3,
    // entries 4 and 5 are deleted below.
    long before = 0;
    if (!wholeNumber(read("ownTunings\\size", "0"), &before))
        before = 0;
    m_ownTunings = all;
    write("ownTunings\\size", std::to_string(all.size()));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string at = "ownTunings\\" + std::to_string(i + 1) + "\\";
        write(at + "name", all[i].name);
        write(at + "notes", stage::notesText(all[i]));
    }
    // Those past the new end go, so that no old one comes back.
    const long last = std::min(before, static_cast<long>(MaxOwnTunings));
    for (long i = static_cast<long>(all.size()) + 1; i <= last; ++i) {
        const std::string at = "ownTunings\\" + std::to_string(i) + "\\";
        // A null value deletes the key instead of emptying it.
        WritePrivateProfileStringW(Section, widen(at + "name").c_str(), nullptr, m_path.c_str());
        WritePrivateProfileStringW(Section, widen(at + "notes").c_str(), nullptr, m_path.c_str());
    }
    return true;
}

} // namespace korvelo::win32
