// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Basic types and result codes shared by the wave-input and mixer API.

#include <cstdint>

namespace korvelo {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using DWORD_PTR = std::uintptr_t;
using MMRESULT = std::uint32_t;

// Opaque handles. Zero is never a valid handle.
enum class HWND : std::uintptr_t {};
enum class HWAVEIN : std::uintptr_t {};
enum class HMIXER : std::uintptr_t {};

// Result codes. The tuner's messages depend on 2, 4 and 32.
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;        // unspecified failure
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;  // no such device (no sound card)
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;    // device in use
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;     // no such back end
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;     // format or rate refused
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;  // buffer still queued
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;    // buffer not prepared
inline constexpr MMRESULT MIXERR_INVALLINE = 1024;
inline constexpr MMRESULT MIXERR_INVALCONTROL = 1025;

} // namespace korvelo
