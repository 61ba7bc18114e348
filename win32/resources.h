// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Resource numbers of the program's pictures, icon and version.

#define KORVELO_IDI_ICON 1
#define KORVELO_IDB_DIAL 101
#define KORVELO_IDB_HEADSTOCK 102
