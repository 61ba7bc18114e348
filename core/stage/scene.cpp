// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/stage/scene.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace korvelo::stage {

// ---- geometry and colour ----------------------------------------------------

bool RectF::contains(const RectF& r) const
{
    // A hair of slack for sums of fractions that land a ulp outside.
    constexpr double e = 1e-9;
    return r.x >= x - e && r.y >= y - e && r.right() <= right() + e && r.bottom() <= bottom() + e;
}

bool RectF::intersects(const RectF& r) const
{
    constexpr double e = 1e-9;
    return !empty() && !r.empty() && r.x < right() - e && x < r.right() - e && r.y < bottom() - e
           && y < r.bottom() - e;
}

RectF RectF::united(const RectF& r) const
{
    if (r.empty())
        return *this;
    if (empty())
        return r;
    const double l = std::min(x, r.x);
    const double t = std::min(y, r.y);
    return {l, t, std::max(right(), r.right()) - l, std::max(bottom(), r.bottom()) - t};
}

RectF ScenePolygon::bounds() const
{
    if (points.empty())
        return {};
    double l = points[0].x, r = points[0].x, t = points[0].y, b = points[0].y;
    for (const PointF& p : points) {
        l = std::min(l, p.x);
        r = std::max(r, p.x);
        t = std::min(t, p.y);
        b = std::max(b, p.y);
    }
    return {l, t, r - l, b - t};
}

namespace {

double linear(std::uint8_t channel)
{
    // Worked out once for the 256 values: every scene weighs its colours.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            const double c = static_cast<double>(i) / 255.0;
            t[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table[channel];
}

} // namespace

double relativeLuminance(Rgba c)
{
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrastRatio(Rgba a, Rgba b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::size_t characterCount(const std::string& utf8)
{
    std::size_t n = 0;
    for (const unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

double textWidth(const std::string& utf8, double pixelSize)
{
    return static_cast<double>(characterCount(utf8)) * CharWidthEm * pixelSize;
}

// ---- words ------------------------------------------------------------------

namespace {

std::string substitute(std::string format, const std::string& one, const std::string& two = {})
{
    for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"%1", &one}, {"%2", &two}}) {
        const std::size_t at = format.find(key);
        if (at != std::string::npos)
            format.replace(at, 2, *value);
    }
    return format;
}

// A number to a fixed count of decimals, with the separator given: by
// integers, so no C locale a toolkit has set changes the separator.
std::string fixed(double value, int decimals, char separator, bool sign)
{
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const long long units = std::llround(std::abs(value) * static_cast<double>(scale));
    std::string text = std::to_string(units / scale);
    if (decimals > 0) {
        std::string digits = std::to_string(units % scale);
        digits.insert(0, static_cast<std::size_t>(decimals) - digits.size(), '0');
        text += separator + digits;
    }
    if (units != 0 && (value < 0 || sign))
        text.insert(0, 1, value < 0 ? '-' : '+');
    return text;
}

} // namespace

SceneWords translatedWords(const std::function<std::string(const char* english)>& translate)
{
    SceneWords w;
    for (std::string* s : {&w.cents, &w.hertz, &w.secondsAgo, &w.minutesAgo, &w.semitoneAbove, &w.semitoneBelow,
                           &w.semitonesAbove, &w.semitonesBelow, &w.noReading})
        *s = translate(s->c_str());
    return w;
}

std::string sceneNoteName(int midi, NoteNames names)
{
    if (names == NoteNames::English)
        return noteName(midi);
    // German: B natural is H, and B is the note a half step below (A#).
    std::string name = noteName(midi);
    if (name[0] == 'B')
        name[0] = 'H';
    else if (name.rfind("A#", 0) == 0)
        name.replace(0, 2, "B");
    return name;
}

std::string sceneCentsText(double cents, const SceneInput& input)
{
    // As centsText: a tenth, halves away from zero, a sign unless 0.0.
    return substitute(input.words.cents, fixed(roundCents(cents), 1, input.decimalSeparator, true));
}

namespace {

std::string apartWords(int semitones, int stringNote, const SceneInput& in)
{
    const int n = std::abs(semitones);
    const std::string& format = semitones > 0 ? (n == 1 ? in.words.semitoneAbove : in.words.semitonesAbove)
                                              : (n == 1 ? in.words.semitoneBelow : in.words.semitonesBelow);
    const std::string note = sceneNoteName(stringNote, in.noteNames);
    return n == 1 ? substitute(format, note) : substitute(format, std::to_string(n), note);
}

std::string hertzText(double hz, const SceneInput& in)
{
    return substitute(in.words.hertz, fixed(hz, 2, in.decimalSeparator, false));
}

std::string ageWords(double seconds, const SceneInput& in)
{
    if (seconds < 60.0)
        return substitute(in.words.secondsAgo, std::to_string(static_cast<int>(std::max(0.0, seconds))));
    return substitute(in.words.minutesAgo, std::to_string(static_cast<int>(seconds / 60.0)));
}

// ---- palette ----------------------------------------------------------------

struct Palette {
    Rgba background, ink, dim, pointer, inTune, inTunePale, flat, sharp, strobeBase, cardFill, cardFrame,
        currentFill, currentFrame, levelTrack, levelFill;
};

Palette ownPalette(bool dark)
{
    if (dark)
        return {{28, 28, 30, 255},    {236, 236, 236, 255}, {150, 150, 150, 255}, {110, 175, 255, 255},
                {80, 205, 120, 255},  {36, 70, 46, 255},    {110, 175, 255, 255}, {255, 120, 100, 255},
                {44, 44, 48, 255},    {40, 40, 44, 255},    {92, 92, 98, 255},    {30, 52, 84, 255},
                {110, 175, 255, 255}, {60, 60, 64, 255},    {80, 205, 120, 255}};
    return {{250, 250, 250, 255}, {20, 20, 20, 255},    {105, 105, 105, 255}, {21, 96, 189, 255},
            {0, 122, 51, 255},    {214, 240, 222, 255}, {21, 96, 189, 255},   {196, 36, 36, 255},
            {232, 232, 232, 255}, {240, 240, 240, 255}, {170, 170, 170, 255}, {220, 234, 252, 255},
            {21, 96, 189, 255},   {222, 222, 222, 255}, {0, 122, 51, 255}};
}

Rgba mix(Rgba a, Rgba b, double t)
{
    auto m = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), 255};
}

// Every colour that carries meaning keeps 3:1 or more against the
// background it lies on (the scene test checks it): the desktop's colours
// where they do, moved towards black or white where they do not.
Palette palette(const SceneInput& in)
{
    if (!in.desktop)
        return ownPalette(in.dark);
    const SceneColours& d = *in.desktop;
    const Rgba bg{d.window.r, d.window.g, d.window.b, 255};
    Palette p = ownPalette(relativeLuminance(bg) < 0.18);
    p.background = bg;
    p.ink = withContrast(d.text, bg, 4.5);
    p.dim = withContrast(mix(p.ink, bg, 0.45), bg, 3.0);
    p.strobeBase = {d.base.r, d.base.g, d.base.b, 255};
    p.cardFill = mix(bg, p.ink, 0.04);
    p.cardFrame = mix(bg, p.ink, 0.35);
    p.currentFill = mix(bg, p.currentFrame, 0.14);
    p.levelTrack = mix(bg, p.ink, 0.12);
    // Against the darker or lighter of the background and the cards' fills.
    for (Rgba* c : {&p.pointer, &p.inTune, &p.flat, &p.sharp, &p.currentFrame, &p.levelFill})
        *c = withContrast(withContrast(withContrast(*c, bg, 3.0), p.cardFill, 3.0), p.currentFill, 3.0);
    p.dim = withContrast(withContrast(p.dim, p.cardFill, 3.0), p.currentFill, 3.0);
    p.ink = withContrast(withContrast(p.ink, p.cardFill, 4.5), p.currentFill, 4.5);
    return p;
}

} // namespace

Rgba withContrast(Rgba colour, Rgba background, double ratio)
{
    colour.a = 255;
    background.a = 255;
    const Rgba towards = relativeLuminance(background) > 0.18 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
    for (int step = 0; step <= 20 && contrastRatio(colour, background) < ratio; ++step)
        colour = mix(colour, towards, 0.1);
    return contrastRatio(colour, background) < ratio ? towards : colour;
}

namespace {

// ---- layout -----------------------------------------------------------------

// The pixel size at which text of `chars` characters fills a box.
double fitSize(double chars, double width, double height)
{
    return std::max(0.0, std::min(height / LineHeightEm, width / (std::max(1.0, chars) * CharWidthEm)));
}

SceneText text(std::string s, RectF box, double pixelSize, Weight weight, Rgba colour, Align align = Align::Centre)
{
    SceneText t;
    t.text = std::move(s);
    t.box = box;
    t.align = align;
    t.pixelSize = pixelSize;
    t.weight = weight;
    t.colour = colour;
    return t;
}

// Snaps a coordinate to a step of device pixels, so a change smaller than
// the step gives the same scene and costs no repaint.
double snap(double v, double scale, double step)
{
    const double q = step / std::max(scale, 0.01);
    return std::round(v / q) * q;
}

ScenePolygon triangle(PointF a, PointF b, PointF c, Rgba colour)
{
    return {{a, b, c}, colour};
}

ScenePolygon disc(PointF centre, double radius, Rgba colour)
{
    ScenePolygon p;
    p.colour = colour;
    constexpr int Corners = 20;
    for (int i = 0; i < Corners; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * i / Corners;
        p.points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    return p;
}

// The mark a card's state carries, in a square.
std::optional<ScenePolygon> stateMark(CardState state, RectF square, const Palette& pal)
{
    const double s = std::min(square.width, square.height);
    const double cx = square.x + square.width / 2;
    const double cy = square.y + square.height / 2;
    const double h = s / 2;
    switch (state) {
    case CardState::Flat:
        return triangle({cx - h, cy - h * 0.8}, {cx + h, cy - h * 0.8}, {cx, cy + h * 0.9}, pal.flat);
    case CardState::Sharp:
        return triangle({cx - h, cy + h * 0.8}, {cx + h, cy + h * 0.8}, {cx, cy - h * 0.9}, pal.sharp);
    case CardState::InTune:
        return disc({cx, cy}, h * 0.8, pal.inTune);
    case CardState::Unread:
        break;
    }
    return std::nullopt;
}

Rgba stateColour(CardState state, const Palette& pal)
{
    switch (state) {
    case CardState::Flat:
        return pal.flat;
    case CardState::Sharp:
        return pal.sharp;
    case CardState::InTune:
        return pal.inTune;
    case CardState::Unread:
        break;
    }
    return pal.dim;
}

CardState cardState(const StringState& s, double band)
{
    if (!s.read)
        return CardState::Unread;
    const double c = roundCents(s.cents);
    if (std::abs(c) <= band)
        return CardState::InTune;
    return c < 0 ? CardState::Flat : CardState::Sharp;
}

// The longest cents text a card or the readout shows in range: "-50.0 c".
std::string widestCents(const SceneInput& in) { return sceneCentsText(-50.0, in); }

struct Layout {
    RectF readout, bar, strobe, cards, level;
};

// The readout's columns: the note, the cents, the frequency.
constexpr double NoteShare = 0.36;
constexpr double HzShare = 0.24;

// Below this height (device-independent pixels) the meter is small: the
// cards get one line, or none.
constexpr double SmallMeter = 300.0;

Layout split(const RectF& inner, double gap, double cardsShare, bool level)
{
    Layout l;
    double y = inner.y;
    double avail = inner.height;
    if (level) {
        const double h = std::clamp(inner.height * 0.025, 4.0, 10.0);
        l.level = {inner.x, inner.bottom() - h, inner.width, h};
        avail -= h + gap;
    }
    const int gaps = cardsShare > 0.0 ? 3 : 2;
    avail -= gaps * gap;
    const double cardsH = avail * cardsShare;
    const double rest = avail - cardsH;
    // The note and cents, the bar and the strobe keep these shares whatever
    // else is shown, so the meter looks the same with and without cards.
    // The strobe is a strip, seen from the side of the eye: a low meter
    // gives it less, and it stays well below the note's height (the note
    // is as wide as its column allows, NoteShare of the width).
    const double strobeShare = inner.height < SmallMeter ? 0.08 : 0.10;
    const double noteMost = inner.width * NoteShare / (3 * CharWidthEm);
    const double strobeH = std::min(rest * strobeShare, noteMost * 0.3);
    const double readoutH = (rest - strobeH) * 0.55;
    const double barH = rest - strobeH - readoutH;
    l.readout = {inner.x, y, inner.width, readoutH};
    y += readoutH + gap;
    l.bar = {inner.x, y, inner.width, barH};
    y += barH + gap;
    l.strobe = {inner.x, y, inner.width, strobeH};
    y += strobeH + gap;
    if (cardsShare > 0.0)
        l.cards = {inner.x, y, inner.width, cardsH};
    return l;
}

struct Readout {
    SceneText note, cents, hz;
    double centsPx = 0.0;  // of the widest cents in range, whatever is shown
};

Readout layoutReadout(const RectF& r, const SceneState& st, const SceneInput& in, const Palette& pal)
{
    const StageDisplay& d = st.display;
    const Rgba ink = d.hasReading && !d.live ? pal.dim : pal.ink;
    const double noteW = r.width * NoteShare;
    const double hzW = r.width * HzShare;
    const double centsW = r.width - noteW - hzW;
    const RectF noteBox{r.x, r.y, noteW, r.height};
    const double lineH = r.height * 0.45;
    const RectF centsBox{r.x + noteW, r.y + (r.height - lineH) / 2, centsW, lineH};
    const RectF hzBox{r.x + noteW + centsW, centsBox.y, hzW, lineH};
    const double pad = std::max(2.0, r.width * 0.01);

    std::string note = in.words.noReading, cents = in.words.noReading, hz = in.words.noReading;
    if (d.hasReading) {
        note = sceneNoteName(d.shownNote(), in.noteNames);
        cents = d.semitonesApart != 0 ? apartWords(d.semitonesApart, d.midi, in) : sceneCentsText(d.cents, in);
        hz = hertzText(d.frequency, in);
    }
    // Sizes fixed by the widest text of each kind, so a new reading does not
    // change them; only a longer text (the semitones' words) is set smaller.
    const double innerCentsW = centsW - 2 * pad;
    const double centsPx = fitSize(static_cast<double>(std::max(characterCount(widestCents(in)), characterCount(cents))),
                                   innerCentsW, lineH);
    const double notePx = fitSize(2.5, noteW - 2 * pad, r.height);
    const double hzPx = std::min(centsPx * 0.75 * in.textSize,
                                 fitSize(static_cast<double>(std::max<std::size_t>(10, characterCount(hz))),
                                         hzW - 2 * pad, lineH));
    Readout out;
    out.note = text(note, noteBox, std::min(notePx, fitSize(static_cast<double>(characterCount(note)), noteW - 2 * pad,
                                                            r.height)),
                    Weight::Bold, ink);
    out.cents = text(cents, centsBox, centsPx, Weight::Bold, ink);
    out.centsPx = fitSize(static_cast<double>(characterCount(widestCents(in))), innerCentsW, lineH);
    out.hz = text(hz, hzBox, hzPx, Weight::Normal, ink);
    return out;
}

SceneBar layoutBar(const RectF& r, const SceneState& st, const SceneInput& in, const Palette& pal)
{
    SceneBar bar;
    bar.rect = r;
    const StageDisplay& d = st.display;
    const double arrowW = std::clamp(r.height * 0.16, 6.0, 28.0);
    // The labels below the axis: their room is fixed by the bar alone, so
    // Large text makes them bigger within it and the meter keeps its
    // proportions; never wider than the room between two of them.
    const std::string widest = "+50";
    double labelMax = std::min(40.0, r.height * 0.3 / LineHeightEm);
    const double roughPerCent = (r.width - 2 * (textWidth(widest, labelMax) / 2 + arrowW + 4)) / (2 * BarSpan);
    labelMax = std::max(0.0, std::min(labelMax, 10 * roughPerCent * 0.9 / (3 * CharWidthEm)));
    const double labelH = labelMax * LineHeightEm;
    const double top = r.y + 1;
    const double pointerH = std::max(0.0, r.bottom() - labelH - 2 - top);
    // The pointer's width follows its height, but stays a pointer on a tall
    // narrow bar.
    const double pointerHalf = std::min(std::max(5.0, pointerH * 0.16), std::max(5.0, r.width * 0.02));
    const double inset = std::max({textWidth(widest, labelMax) / 2, arrowW + 2, pointerHalf}) + 2;
    const double perCent = (r.width - 2 * inset) / (2 * BarSpan);
    const double labelPx = std::min(labelMax, std::max(7.0, r.height * 0.16 * in.textSize));
    bar.centreX = r.x + r.width / 2;
    bar.perCent = perCent;
    bar.axisY = r.bottom() - labelH - 2;
    const double lineW = std::max(1.0, r.height / 90.0);

    bar.axis = {{bar.centreX - BarSpan * perCent, bar.axisY}, {bar.centreX + BarSpan * perCent, bar.axisY}, lineW * 1.2,
                pal.ink};
    for (int c = -50; c <= 50; c += 5) {
        const double x = bar.centreX + c * perCent;
        const double len = pointerH * (c % 10 == 0 ? 0.3 : 0.16);
        bar.ticks.push_back({{x, bar.axisY - len}, {x, bar.axisY}, lineW, pal.ink});
        if (c % 10 == 0) {
            std::string label = c > 0 ? "+" + std::to_string(c) : std::to_string(c);
            const double w = textWidth(label, labelPx);
            bar.labels.push_back(text(label, {x - w / 2, bar.axisY + 1, w, labelH}, labelPx, Weight::Normal, pal.ink));
        }
    }

    const double bandHalf = std::max(st.settings.inTuneBand * perCent, 2.0);
    bar.bandLit = d.hasReading && d.live && d.inTune;
    const double bandTop = bar.axisY - pointerH * 0.34;
    bar.band = {{bar.centreX - bandHalf, bandTop, 2 * bandHalf, bar.axisY - bandTop},
                bar.bandLit ? pal.inTune : pal.inTunePale,
                pal.inTune,
                std::max(1.0, lineW)};

    if (d.hasReading && d.semitonesApart == 0) {
        bar.pointerCents = std::clamp(d.cents, -BarSpan, BarSpan);
        const double x = snap(bar.centreX + bar.pointerCents * perCent, in.scale, 0.125);
        const double w = pointerHalf;
        const Rgba colour = !d.live ? pal.dim : d.inTune ? pal.inTune : pal.pointer;
        bar.pointer = triangle({x, bar.axisY}, {x - w, top}, {x + w, top}, colour);
    }
    const double past = d.semitonesApart != 0 ? d.semitonesApart * 100.0 : d.cents;
    if (d.hasReading && std::abs(past) > BarSpan) {
        bar.offScaleSide = past < 0 ? -1 : 1;
        const double end = bar.centreX + bar.offScaleSide * BarSpan * perCent;
        const double tip = end + bar.offScaleSide * (arrowW + 1);
        const double base = end + bar.offScaleSide * 2;
        const double mid = top + pointerH * 0.45;
        const double half = std::min(arrowW * 0.8, pointerH * 0.4);
        const Rgba colour = !d.live ? pal.dim : bar.offScaleSide < 0 ? pal.flat : pal.sharp;
        bar.offScale = triangle({tip, mid}, {base, mid - half}, {base, mid + half}, colour);
    }
    return bar;
}

SceneStrobe layoutStrobe(const RectF& r, const SceneBar& bar, const SceneState& st, const SceneInput& in,
                         const Palette& pal)
{
    SceneStrobe s;
    const double left = bar.centreX - BarSpan * bar.perCent;
    const double right = bar.centreX + BarSpan * bar.perCent;
    s.band = {{left, r.y, right - left, r.height}, pal.strobeBase, pal.strobeBase, 0.0};
    s.visible = r.height >= 4.0;
    const StageDisplay& d = st.display;
    s.stripeColour = !d.live ? pal.dim : d.inTune ? pal.inTune : pal.ink;
    s.period = std::max(24.0, r.height * 1.5);
    // The stripes move in half device pixels at most: a string in tune
    // leaves the band standing and costs nothing.
    s.phase = st.strobePhase - std::floor(st.strobePhase);
    const double offset = snap(s.phase * s.period, in.scale, 0.5);
    for (double x = left - s.period + offset; x < right; x += s.period) {
        const double a = std::max(x, left);
        const double b = std::min(x + s.period / 2, right);
        if (b > a)
            s.stripes.push_back({a, r.y, b - a, r.height});
    }
    return s;
}

// The cards in `rows` rows, each `lines` lines tall (3: note, reading, age;
// 1: the note and the reading side by side); the reading's pixel size, or
// nothing when a card cannot hold the widest reading at minPx.
std::optional<std::vector<SceneCard>> layoutCards(const RectF& r, int rows, int lines, double minPx, double maxPx,
                                                  const SceneState& st, const SceneInput& in, const Palette& pal)
{
    const int n = static_cast<int>(st.strings.size());
    const int perRow = (n + rows - 1) / rows;
    const double gap = std::max(3.0, r.width * 0.008);
    const double cardW = (r.width - (perRow - 1) * gap) / perRow;
    const double cardH = (r.height - (rows - 1) * gap) / rows;
    const double pad = std::max(2.0, std::min(cardW, cardH) * 0.05);
    const double frame = std::max(3.0, std::min(cardW, cardH) * 0.03);
    const double innerW = cardW - 2 * (pad + frame);
    const double innerH = cardH - 2 * (pad + frame);
    const std::string widest = widestCents(in);
    const double readingChars = static_cast<double>(characterCount(widest));
    double px = 0.0;
    double markW = 0.0;
    if (lines == 3) {
        // The mark beside the note, the reading on a line of its own.
        px = std::min(innerH / (3 * LineHeightEm),
                      innerW / std::max(readingChars * CharWidthEm, LineHeightEm + 3 * CharWidthEm));
    } else {
        px = std::min(innerH / LineHeightEm, innerW / ((readingChars + 3) * CharWidthEm + LineHeightEm));
    }
    px = std::min(px, maxPx);
    if (!(px >= minPx))
        return std::nullopt;
    markW = px * LineHeightEm;

    // A reading of a string played a semitone or more away ("-500.0 c") is
    // set smaller to fit; the room is sized for any reading within ±99.9 c.

    // The string being tuned: the fixed one, else the one read against.
    std::optional<int> current = st.settings.fixedString;
    if (!current && st.display.hasReading)
        current = st.display.string;

    std::vector<SceneCard> cards;
    for (int i = 0; i < n; ++i) {
        const auto& s = st.strings[static_cast<std::size_t>(i)];
        SceneCard c;
        c.string = i;
        const int row = i / perRow;
        const int col = i % perRow;
        c.rect = {r.x + col * (cardW + gap), r.y + row * (cardH + gap), cardW, cardH};
        c.state = cardState(s, st.settings.inTuneBand);
        c.current = current && *current == i;
        c.fixed = st.settings.fixedString && *st.settings.fixedString == i;
        c.cents = s.cents;
        c.box = {c.rect, c.current ? pal.currentFill : pal.cardFill, c.current ? pal.currentFrame : pal.cardFrame,
                 c.current ? frame : std::max(1.0, frame / 3)};
        const RectF inner = c.rect.adjusted(frame + pad, frame + pad, -frame - pad, -frame - pad);
        const std::string name = sceneNoteName(s.note, in.noteNames);
        const std::string reading = c.state == CardState::Unread ? in.words.noReading : sceneCentsText(s.cents, in);
        const Rgba readingInk = c.state == CardState::Unread ? pal.dim : stateColour(c.state, pal);
        const double lineH = px * LineHeightEm;
        const RectF markInset{lineH * 0.15, lineH * 0.15, -lineH * 0.15, -lineH * 0.15};
        auto markIn = [&](const RectF& box) { return box.adjusted(markInset.x, markInset.y, markInset.width, markInset.height); };
        if (lines == 3) {
            const double y0 = inner.y + (inner.height - 3 * lineH) / 2;
            // The mark and the note side by side, centred together.
            const double noteW = 3 * CharWidthEm * px;
            const double markX = inner.x + (inner.width - noteW - markW) / 2;
            c.mark = stateMark(c.state, markIn({markX, y0, markW, lineH}), pal);
            c.note = text(name, {markX + markW, y0, noteW, lineH}, px, Weight::Bold, pal.ink, Align::Left);
            c.reading = text(reading, {inner.x, y0 + lineH, inner.width, lineH}, px, Weight::Bold, readingInk);
            c.reading.pixelSize = std::min(px, fitSize(static_cast<double>(characterCount(reading)), inner.width, lineH));
            const auto age = i < static_cast<int>(st.ages.size()) ? st.ages[static_cast<std::size_t>(i)] : std::nullopt;
            const std::string ageText = age ? ageWords(*age, in) : std::string();
            const double agePx = std::min(px * 0.8, fitSize(10.0, inner.width, lineH));
            c.age = text(ageText, {inner.x, y0 + 2 * lineH, inner.width, lineH}, agePx, Weight::Normal, pal.dim);
            c.age.visible = age.has_value() && textWidth(ageText, agePx) <= inner.width;
        } else {
            const double y0 = inner.y + (inner.height - lineH) / 2;
            const double noteW = 3 * CharWidthEm * px;
            c.note = text(name, {inner.x, y0, noteW, lineH}, px, Weight::Bold, pal.ink, Align::Left);
            const RectF markBox{inner.x + noteW, y0, markW, lineH};
            c.mark = stateMark(c.state, markIn(markBox), pal);
            c.reading = text(reading, {markBox.right(), y0, inner.right() - markBox.right(), lineH}, px, Weight::Bold,
                             readingInk, Align::Right);
            c.reading.pixelSize = std::min(px, fitSize(static_cast<double>(characterCount(reading)), c.reading.box.width,
                                                       lineH));
            c.age = text({}, {}, px, Weight::Normal, pal.dim);
            c.age.visible = false;
        }
        cards.push_back(std::move(c));
    }
    return cards;
}

SceneLevel layoutLevel(const RectF& r, const SceneState& st, const Palette& pal)
{
    SceneLevel l;
    l.visible = !r.empty();
    l.value = levelBarValue(st.display.level);
    l.track = {r, pal.levelTrack, pal.levelTrack, 0.0};
    l.filled = {{r.x, r.y, r.width * l.value / LevelBarDb, r.height}, pal.levelFill, pal.levelFill, 0.0};
    return l;
}

} // namespace

SceneState sceneState(const StageModel& model, double strobePhase)
{
    SceneState s;
    s.settings = model.settings();
    s.display = model.display();
    s.strings = model.strings();
    for (std::size_t i = 0; i < s.strings.size(); ++i)
        s.ages.push_back(model.ageOf(static_cast<int>(i)));
    s.strobePhase = strobePhase;
    return s;
}

SceneState sceneState(const StageModel& model, double strobePhase, const std::vector<StringState>& cards)
{
    SceneState s = sceneState(model, strobePhase);
    s.strings = cards;
    s.ages.clear();
    for (const StringState& c : cards)
        s.ages.push_back(c.read ? std::optional<double>(std::max(0.0, model.now() - c.time)) : std::nullopt);
    return s;
}

Scene buildScene(const SceneState& st, const SceneInput& in)
{
    const Palette pal = palette(in);
    Scene scene;
    const double width = std::max(0.0, in.width);
    const double height = std::max(0.0, in.height);
    scene.client = {0, 0, width, height};
    scene.background = pal.background;
    scene.ink = pal.ink;
    const double margin = std::max(4.0, std::min(width, height) * 0.015);
    const RectF inner = scene.client.adjusted(margin, margin, -margin, -margin);
    const double gap = margin;

    // Tuning and strum mode read the strings: their cards show.
    const bool wantCards = st.settings.mode != Mode::Chromatic && !st.strings.empty();
    Layout layout = split(inner, gap, 0.0, in.levelBar);
    std::vector<SceneCard> cards;
    if (wantCards) {
        // Cards take room only where the note, cents and bar keep enough:
        // their reading at least a third of the cents' size, or none. Two
        // rows of cards (many strings, a narrow window) get a little more.
        struct Try {
            int rows, lines;
            double share;
        };
        const std::vector<Try> tries = inner.height < SmallMeter
                                           ? std::vector<Try>{{1, 1, 0.14}}
                                           : std::vector<Try>{{1, 3, 0.28}, {1, 1, 0.28}, {2, 3, 0.36}, {2, 1, 0.36}};
        // The biggest reading the first share allows; the second only when
        // the first allows none.
        double best = 0.0;
        for (const Try& t : tries) {
            if (t.rows > static_cast<int>(st.strings.size()) || (!cards.empty() && t.share != tries[0].share))
                continue;
            const Layout withCards = split(inner, gap, t.share, in.levelBar);
            const double centsPx = layoutReadout(withCards.readout, st, in, pal).centsPx;
            const double minPx = centsPx / 3.0;
            const double maxPx = std::max(minPx, centsPx * 0.6 * in.textSize);
            if (auto c = layoutCards(withCards.cards, t.rows, t.lines, minPx, maxPx, st, in, pal);
                c && c->front().reading.pixelSize > best * 1.0001) {
                best = c->front().reading.pixelSize;
                cards = std::move(*c);
                layout = withCards;
            }
        }
    }
    const Readout readout = layoutReadout(layout.readout, st, in, pal);
    scene.note = readout.note;
    scene.cents = readout.cents;
    scene.hz = readout.hz;
    scene.bar = layoutBar(layout.bar, st, in, pal);
    scene.strobe = layoutStrobe(layout.strobe, scene.bar, st, in, pal);
    scene.cards = std::move(cards);
    scene.level = layoutLevel(layout.level, st, pal);
    return scene;
}

namespace {

RectF grown(const RectF& r) { return r.empty() ? r : r.adjusted(-1, -1, 1, 1); }

void addIf(std::vector<RectF>& out, bool changed, const RectF& a, const RectF& b)
{
    if (changed) {
        const RectF u = grown(a).united(grown(b));
        if (!u.empty())
            out.push_back(u);
    }
}

RectF textBounds(const SceneText& t) { return t.box; }

RectF bounds(const std::optional<ScenePolygon>& p) { return p ? p->bounds() : RectF{}; }

} // namespace

std::vector<RectF> changedRects(const Scene& a, const Scene& b)
{
    std::vector<RectF> out;
    if (a.client != b.client || a.background != b.background || a.ink != b.ink || a.bar.rect != b.bar.rect
        || a.bar.ticks != b.bar.ticks || a.bar.labels != b.bar.labels || a.cards.size() != b.cards.size()
        || a.strobe.band != b.strobe.band || a.level.track != b.level.track) {
        out.push_back(b.client);
        return out;
    }
    addIf(out, a.note != b.note, textBounds(a.note), textBounds(b.note));
    addIf(out, a.cents != b.cents, textBounds(a.cents), textBounds(b.cents));
    addIf(out, a.hz != b.hz, textBounds(a.hz), textBounds(b.hz));
    // The pointer lies over the band: either changing repaints both where
    // they meet.
    const bool pointer = a.bar.pointer != b.bar.pointer;
    const bool band = a.bar.band != b.bar.band;
    addIf(out, pointer, bounds(a.bar.pointer), bounds(b.bar.pointer));
    addIf(out, band, a.bar.band.rect, b.bar.band.rect);
    addIf(out, a.bar.offScale != b.bar.offScale, bounds(a.bar.offScale), bounds(b.bar.offScale));
    addIf(out, a.strobe != b.strobe, a.strobe.band.rect, b.strobe.band.rect);
    for (std::size_t i = 0; i < a.cards.size(); ++i)
        addIf(out, a.cards[i] != b.cards[i], a.cards[i].rect, b.cards[i].rect);
    addIf(out, a.level != b.level, a.level.track.rect, b.level.track.rect);
    return out;
}

std::optional<int> cardAt(const Scene& scene, PointF point)
{
    for (const SceneCard& c : scene.cards)
        if (c.rect.contains(point))
            return c.string;
    return std::nullopt;
}

} // namespace korvelo::stage
