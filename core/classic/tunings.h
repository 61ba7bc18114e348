// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tuning catalogue and the reference frequencies.

#include <array>
#include <cstdint>
#include <string>

namespace korvelo {

inline constexpr int TuningCount = 11;
inline constexpr int StringCount = 6;

struct TuningEntry {
    std::int32_t number;        // what TuningIndex holds, 1..11
    int menuPosition;           // 1..11, top to bottom in the Tuning menu
    const char* itemName;       // "Normal1", "b1", ...
    const char* handlerName;    // "Normal1Click", ...
    const char* caption;        // menu caption
    const char* hint;           // menu hint
    const char* typeText;       // "Tuning type" text
    std::array<const char*, StringCount> notes;  // strings 1..6
};

// Indexed by tuning number - 1.
extern const std::array<TuningEntry, TuningCount> TuningCatalogue;

// The entry at a menu position (1..11); range checked.
const TuningEntry& tuningAtMenuPosition(int position);

// TuningFreqs[tuning][string], tuning 1..11, string 1..6; range checked,
// throws RangeError outside.
float TuningFreqs(std::int32_t tuning, std::int32_t string);

// The note name of a string ("E", "A", ...), tuning 1..11, string 1..6;
// range checked, throws RangeError outside.
const char* TuningNote(std::int32_t tuning, std::int32_t string);

// How the reference frequencies are built: the Normal value of the string
// times 1.0595 (not 2^(1/12)) to the number of half notes of the tuning,
// in double precision, stored as the nearest single.
inline constexpr std::array<double, StringCount> NormalFreqs{82.36, 110.0, 146.83,
                                                            196.0, 246.94, 329.62};
inline constexpr double HalfNoteFactor = 1.0595;
// Half notes from Normal, tuning 1..11 by string 1..6 (range checked).
int TuningHalfNotes(std::int32_t tuning, std::int32_t string);
float TuningFreqByRule(std::int32_t tuning, std::int32_t string);

// The controls a tuning selection writes to.
class TuningView {
public:
    virtual ~TuningView() = default;
    virtual void setTuningChecked(std::int32_t tuningNumber) = 0;  // radio group of menu items
    virtual void setTuningTypeText(const std::string& text) = 0;    // Label1
    virtual void setSelectedStringIndex(std::int32_t itemIndex) = 0; // RadioGroup1.ItemIndex
    virtual void setStringItem(int index, const std::string& caption) = 0; // RadioGroup1.Items[index]
};

// What every Tuning menu handler does: sets tuningIndex (the menu's
// TuningIndex), checks the tuning's menu item, shows its type text, selects
// string 1 and captions the six strings with the tuning's notes.
void selectTuning(TuningView& view, std::int32_t& tuningIndex, std::int32_t tuningNumber);

void SetStringCaptions(TuningView& view, const std::string& s1, const std::string& s2,
                       const std::string& s3, const std::string& s4, const std::string& s5,
                       const std::string& s6);

// The eleven Tuning menu handlers and SetStringCaptions, the same in every
// window, and the current tuning: each handler runs selectTuning with its
// row of the catalogue on the window's controls.
class TuningMenu {
public:
    explicit TuningMenu(TuningView& view) : m_tuningView(view) {}

    // The current tuning, 1..11 (0 until one is selected), as the handlers
    // set it; the capture cycle reads it at each recorded block.
    std::int32_t TuningIndex = 0;

    void Normal1Click() { selectTuning(m_tuningView, TuningIndex, 1); }
    void b1Click() { selectTuning(m_tuningView, TuningIndex, 2); }
    void b2Click() { selectTuning(m_tuningView, TuningIndex, 3); }
    void up1Click() { selectTuning(m_tuningView, TuningIndex, 4); }
    void DbClick() { selectTuning(m_tuningView, TuningIndex, 5); }
    void DClick() { selectTuning(m_tuningView, TuningIndex, 6); }
    void DmClick() { selectTuning(m_tuningView, TuningIndex, 7); }
    void DmodClick() { selectTuning(m_tuningView, TuningIndex, 8); }
    void CClick() { selectTuning(m_tuningView, TuningIndex, 9); }
    void GClick() { selectTuning(m_tuningView, TuningIndex, 10); }
    void AClick() { selectTuning(m_tuningView, TuningIndex, 11); }

    void SetStringCaptions(const std::string& s1, const std::string& s2, const std::string& s3,
                           const std::string& s4, const std::string& s5, const std::string& s6)
    {
        korvelo::SetStringCaptions(m_tuningView, s1, s2, s3, s4, s5, s6);
    }

private:
    TuningView& m_tuningView;
};

// The handler of the menu item of a tuning (1..11); range checked.
using TuningHandler = void (TuningMenu::*)();
TuningHandler tuningHandler(std::int32_t tuningNumber);

} // namespace korvelo
