// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave-input and mixer API the devices are written against. On Windows
// that is the system's own (winmm); elsewhere, and in Windows test builds
// that script the device's failures on the fakes (KORVELO_MM_LAYER), it is
// our layer. Only the two headers below differ; the devices' source is one
// text for both.

#if defined(_WIN32) && !defined(KORVELO_MM_LAYER)
#include "platform/win32/winmm.h"
#else
#include "platform/mm/layerapi.h"
#endif
