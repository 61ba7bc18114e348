// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// For the test suites only, and only with the scripted back ends: scripting
// through the environment and a log of what the fakes saw, so that a test
// can run this very program as a subprocess.
//
//   KORVELO_FAKE_REFUSE_BITS=16,8   widths the fake input refuses
//   KORVELO_FAKE_MUTED=1            the fake mute switch starts on
//   KORVELO_FAKE_FAIL=NAME=CODE,... the next call of the fake input's NAME
//                                   (waveInOpen, waveInStart, ...) answers CODE
//   KORVELO_FAKE_LOG=FILE           events, then the fakes' calls at the end,
//                                   in the order they were made;
//                                   messages go there instead of boxes
//   KORVELO_FAKE_BOXES=1            messages are logged and then shown in
//                                   their boxes as well; "box: open" is
//                                   logged once the box's loop runs

#include <QString>

namespace korvelo::testhooks {

// After the back ends are selected. Answers whether the hooks are active.
bool install();
bool active();
void event(const QString& line);
// Appends the calls the fakes logged and the final switch state.
void finish();

}  // namespace korvelo::testhooks
