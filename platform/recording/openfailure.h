// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words for a recording that will not open, by cause: what the user can
// do about a missing file, a permission or a link loop differs, so each
// common one gets its own. Shared by both readers.

#include <string>
#include <system_error>

namespace korvelo {

inline std::string recordingOpenFailure(const std::error_code& error)
{
    const std::error_condition cause = error.default_error_condition();
    if (cause == std::errc::no_such_file_or_directory)
        return "no such file";
    if (cause == std::errc::not_a_directory)
        return "no such file (a part of the path is not a folder)";
    if (cause == std::errc::permission_denied || cause == std::errc::operation_not_permitted)
        return "permission denied";
    if (cause == std::errc::too_many_symbolic_link_levels)
        return "too many levels of symbolic links (a symbolic link loop?)";
    if (cause == std::errc::filename_too_long)
        return "the file name is too long";
    return "cannot be opened (" + error.message() + ")";
}

} // namespace korvelo
