// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage scene painted with GDI+, antialiased, item by item: every
// position, size and colour is the scene's (core/stage/scene.h); this only
// maps its device-independent pixels onto the window's.

#include "core/stage/scene.h"

#include <windows.h>

#include <string>

namespace korvelo::win32 {

COLORREF colourRef(const stage::Rgba& c);

// Paints the scene with its top left at origin (device pixels), its
// device-independent pixels multiplied by scale.
void paintScene(HDC dc, const stage::Scene& scene, POINT origin, double scale);

// One text as the scene lays texts out, for what the window adds beside
// the scene (the status line).
void paintText(HDC dc, const stage::SceneText& text, POINT origin, double scale);

} // namespace korvelo::win32
