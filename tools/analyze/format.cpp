// SPDX-License-Identifier: GPL-3.0-or-later
#include "format.h"

#include "core/classic/tunings.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace korvelo {

namespace {

// Turns readings and stage models into text, as tab-separated rows for programs and as lines for
// people. Most numbers pass through fixed and significant, which share one helper, so a value that
// rounds to zero carries no stray minus sign. Headers and rows are built apart and agree only by
// the order of their columns, so a column added to one must be added to the other. Stage rows and
// stage lines take their words from the same list of fields. The functions return strings and
// leave the printing to their callers.
std::string printed(const char* format, int precision, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, precision, value);
    // With two decimals, -0.004 arrives here as "-0.00", which holds nothing but '-', '0' and '.',
    // and loses its sign; "-0.01" holds a 1 and keeps it.
    std::string text = buffer;
    // A tiny negative value must not read as a flat "-0.00".
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

// 21 cells for -50..+50 cents in 5-cent steps, '|' the in-tune mark.
std::string textNeedle(double cents)
{
    constexpr int Cells = 21;
    constexpr int Centre = Cells / 2;
    std::string gauge(Cells, '-');
    gauge[Centre] = '|';
    const double cell = std::round(cents / 5.0);
    // The end cells also serve values beyond the scale: -52.4 cents rounds to cell -10 and puts
    // '^' at index 0, while -52.5 rounds away from zero to -11 and puts '<' there. The comparison
    // is made on the double, before the cast to int, so a huge value is never converted.
    if (cell < -Centre) {
        gauge[0] = '<';
    } else if (cell > Centre) {
        gauge[Cells - 1] = '>';
    } else {
        gauge[static_cast<std::size_t>(Centre + static_cast<int>(cell))] = '^';
    }
    return "[" + gauge + "]";
}

} // namespace

std::string significant(double value, int digits)
{
    return printed("%.*g", digits, value);
}

std::string fixed(double value, int decimals)
{
    return printed("%.*f", decimals, value);
}

double centsOf(Extended ratio)
{
    return static_cast<double>(1200.0L * std::log2(ratio));
}

// The first name must stay first: main cuts the header at its first tab to rename that column for
// the continuous mode.
std::string tsvHeader(bool withString)
{
    return std::string("start_sample\tlevel\tfreq_hz\treference_hz\tcents\tneedle_deg")
           + (withString ? "\tstring" : "");
}

std::string tsvRow(const std::string& start, const BlockReading& reading, bool withString)
{
    std::string row = start + '\t' + std::to_string(reading.level) + '\t';
    if (reading.hasEstimate) {
        row += significant(reading.measuredHz, 9) + '\t' + significant(reading.referenceHz, 9)
               + '\t' + fixed(centsOf(reading.ratio), 2) + '\t'
               + fixed(reading.needleDegrees, 3);
    } else {
        // Dashes hold the places of frequency, cents and needle, so the row keeps its column
        // count; the reference is printed with or without an estimate.
        row += "-\t" + significant(reading.referenceHz, 9) + "\t-\t-";
    }
    if (withString)
        row += '\t' + (reading.pickedString ? std::to_string(*reading.pickedString) : std::string("-"));
    return row;
}

std::string escapedName(const std::string& name)
{
    std::string out;
    for (const char c : name) {
        // Read as unsigned, bytes from 0x80 up, as in UTF-8 names, pass unchanged; as negative
        // chars they would fall below 0x20 and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", byte);
                out += hex;
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string noteOf(std::int32_t tuning, const BlockReading& reading)
{
    return TuningNote(tuning, reading.string);
}

std::string readableLine(double seconds, const std::string& note, const BlockReading& reading)
{
    char buffer[160];
    if (!reading.hasEstimate) {
        std::snprintf(buffer, sizeof buffer, "%8.3f s  %-2s  no estimate (level %d, no signal "
                      "around %.2f Hz)", seconds, note.c_str(), static_cast<int>(reading.level),
                      static_cast<double>(reading.referenceHz));
        return buffer;
    }
    const double cents = centsOf(reading.ratio);
    // The verdict follows the rounded text: -0.004 cents prints as "0.00" and counts as in tune,
    // -0.006 prints as "-0.01" and counts as flat. The same test passes 0.0 to the line below, so
    // its signed format cannot print "-0.00".
    const std::string centsText = fixed(cents, 2);
    const char* verdict = centsText == "0.00" ? "in tune" : cents < 0 ? "flat" : "sharp";
    std::snprintf(buffer, sizeof buffer, "%8.3f s  %-2s %9.3f Hz (ref %7.2f Hz)  %+8.2f cents %-7s %s",
                  seconds, note.c_str(), static_cast<double>(reading.measuredHz),
                  static_cast<double>(reading.referenceHz), centsText == "0.00" ? 0.0 : cents,
                  verdict, textNeedle(cents).c_str());
    return buffer;
}

namespace {

const char* stageState(const stage::StageDisplay& d)
{
    if (!d.hasReading)
        return "none";
    return d.live ? "shown" : "held";
}

// The fields after time_s, as the view words them.
std::vector<std::string> stageFields(const stage::StageModel& model)
{
    // stageLine picks these fields by index, so their order binds it as well as the TSV header.
    const stage::StageDisplay& d = model.display();
    if (!d.hasReading)
        return {"-", "-", "-", "-", stageState(d), "-"};
    return {stage::noteName(d.shownNote()), stage::centsText(d.cents), fixed(d.frequency, 2),
            d.string ? std::to_string(*d.string + 1) : std::string("-"), stageState(d),
            d.apartText.empty() ? std::string("-") : d.apartText};
}

} // namespace

std::string stageTsvHeader() { return "time_s\tnote\tcents\tfreq_hz\tstring\tstate\tapart"; }

std::string stageTsvRow(double seconds, const stage::StageModel& model)
{
    std::string row = fixed(seconds, 5);
    for (const std::string& f : stageFields(model))
        row += '\t' + f;
    return row;
}

std::string stageLine(double seconds, const stage::StageModel& model)
{
    const auto f = stageFields(model);
    std::string line = fixed(seconds, 3) + " s  " + f[4];
    if (model.display().hasReading) {
        // The words for how far off the string is, when there are any, take the place of the
        // cents.
        line += "  " + f[0] + "  " + (f[5] != "-" ? f[5] : f[1] + " c") + "  " + f[2] + " Hz";
        if (f[3] != "-")
            line += "  string " + f[3];
    }
    return line;
}

} // namespace korvelo
