// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every program prints after its version line: the copyright and the
// licence, in the form GNU programs use (help2man makes the manual pages'
// COPYRIGHT section of it).

namespace korvelo {

inline constexpr const char* LicenceNotice =
    "Copyright (C) 2026 the Korvelo developers.\n"
    "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

} // namespace korvelo
