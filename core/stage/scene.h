// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage view's picture as data: where every part of the meter lies and
// in which colour, for a client size, a scale factor and a text size. The
// Qt window and the Win32 window both paint a Scene item by item and work
// out no position or colour of their own, so the two show the same.
//
// Coordinates are device-independent pixels of the meter's client area,
// (0, 0) at its top left, y growing downwards; a window multiplies by its
// scale factor when it paints in device pixels. Fonts cannot be measured
// here: every text gets a box wide enough for its characters at
// CharWidthEm of its pixel size each (as wide as "A#4" or "+50" in the
// widest common bold sans-serif), and the windows centre (or align) the
// text in it.

#include "core/stage/stagemodel.h"
#include "core/stage/stagenotes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvelo::stage {

// ---- plain geometry and colour --------------------------------------------

struct PointF {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const PointF&) const = default;
};

struct RectF {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool empty() const { return width <= 0.0 || height <= 0.0; }
    bool contains(const PointF& p) const { return p.x >= x && p.x <= right() && p.y >= y && p.y <= bottom(); }
    bool contains(const RectF& r) const;        // r lies wholly inside (edges may touch)
    bool intersects(const RectF& r) const;      // they share more than an edge
    RectF united(const RectF& r) const;         // the smallest rectangle holding both; an empty one adds nothing
    RectF adjusted(double dx1, double dy1, double dx2, double dy2) const
    {
        return {x + dx1, y + dy1, width - dx1 + dx2, height - dy1 + dy2};
    }
    bool operator==(const RectF&) const = default;
};

// sRGB, 8 bits a channel, alpha 255 opaque.
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    bool operator==(const Rgba&) const = default;
};

// The relative luminance and contrast ratio of two opaque colours, as the
// web's accessibility guidelines define them (1 to 21).
double relativeLuminance(Rgba colour);
double contrastRatio(Rgba a, Rgba b);

// ---- the items -------------------------------------------------------------

enum class Align { Left, Centre, Right };
enum class Weight { Normal, Bold };

// The width a character is given, in ems of the text's pixel size.
inline constexpr double CharWidthEm = 0.8;
// The height of a line, in ems: a box at least this tall holds the text's
// ascent and descent.
inline constexpr double LineHeightEm = 1.3;

struct SceneText {
    std::string text;          // UTF-8
    RectF box;                 // the text is drawn inside it, vertically centred
    Align align = Align::Centre;
    double pixelSize = 12.0;   // the font's pixel size (em), device-independent
    Weight weight = Weight::Normal;
    Rgba colour;
    bool visible = true;       // false: laid out but not drawn (no room)
    bool operator==(const SceneText&) const = default;
};

// The width a text needs at a pixel size by the conservative rule.
double textWidth(const std::string& utf8, double pixelSize);
// Characters, not bytes, of UTF-8 text.
std::size_t characterCount(const std::string& utf8);

struct SceneLine {
    PointF from;
    PointF to;
    double width = 1.0;
    Rgba colour;
    bool operator==(const SceneLine&) const = default;
};

// A closed polygon filled in one colour, antialiased.
struct ScenePolygon {
    std::vector<PointF> points;
    Rgba colour;
    RectF bounds() const;
    bool operator==(const ScenePolygon&) const = default;
};

// A rectangle filled, and framed when frameWidth > 0 (the frame drawn
// inside the rectangle).
struct SceneBox {
    RectF rect;
    Rgba fill;
    Rgba frame;
    double frameWidth = 0.0;
    bool operator==(const SceneBox&) const = default;
};

// The ±50 c bar: an axis with ticks every 5 c, numbered every 10 c, the
// in-tune band around 0, the pointer at the reading and, beyond ±50 c, a
// mark at the end the reading went past.
inline constexpr double BarSpan = 50.0;

struct SceneBar {
    RectF rect;                       // all of it, labels included
    double axisY = 0.0;
    double centreX = 0.0;             // x of 0 c
    double perCent = 0.0;             // pixels a cent
    SceneLine axis;
    std::vector<SceneLine> ticks;     // -50 to +50 every 5 c
    std::vector<SceneText> labels;    // "-50" ... "0" ... "+50" every 10 c
    SceneBox band;                    // the in-tune band; lit while in tune
    bool bandLit = false;
    std::optional<ScenePolygon> pointer;  // nothing: no reading
    double pointerCents = 0.0;            // where the pointer stands, clamped to ±50
    std::optional<ScenePolygon> offScale; // an arrow beyond the end past ±50 c
    int offScaleSide = 0;                 // -1 flat end, +1 sharp end, 0 none
    bool operator==(const SceneBar&) const = default;
};

// The strobe band: stripes of one period moving with the phase.
struct SceneStrobe {
    SceneBox band;
    std::vector<RectF> stripes;       // clipped to the band
    Rgba stripeColour;
    double period = 0.0;              // pixels
    double phase = 0.0;               // 0 to 1, as StrobeModel gives it
    bool visible = true;
    bool operator==(const SceneStrobe&) const = default;
};

// A string's card: flat, sharp and in tune told apart by colour and by the
// mark's shape (a triangle pointing down, one pointing up, a disc).
enum class CardState { Unread, Flat, Sharp, InTune };

struct SceneCard {
    int string = 0;                   // 0-based
    RectF rect;
    CardState state = CardState::Unread;
    bool current = false;             // the string being tuned: framed thick and filled
    bool fixed = false;               // chosen by the user, not from the reading
    double cents = 0.0;               // its last reading (state not Unread)
    SceneBox box;
    SceneText note;                   // "E2"
    SceneText reading;                // "-3.4 c", "--" unread
    SceneText age;                    // "12 s ago"; hidden when there is no room
    std::optional<ScenePolygon> mark; // the state's shape; nothing unread
    bool operator==(const SceneCard&) const = default;
};

// The input level: 0 (-60 dBFS) to 60 (full scale), as levelBarValue.
struct SceneLevel {
    SceneBox track;
    SceneBox filled;                  // width 0 at the bottom
    int value = 0;
    bool visible = false;
    bool operator==(const SceneLevel&) const = default;
};

struct Scene {
    RectF client;
    Rgba background;
    Rgba ink;                         // the text colour, for what a window adds
    SceneText note;                   // "A2", "--"
    SceneText cents;                  // "+1.0 c", "5 semitones below A2", "--"
    SceneText hz;                     // "110.00 Hz", "--"
    SceneBar bar;
    SceneStrobe strobe;
    std::vector<SceneCard> cards;     // the strings (tuning and strum modes); none in chromatic mode or without room
    SceneLevel level;
    bool operator==(const Scene&) const = default;
};

// ---- what it is made from --------------------------------------------------

enum class NoteNames { English, German };  // German: H for B, B for B-flat (A#)

// The words the scene shows, already translated. Each holds %1 (and %2)
// where the number and the note go: the singular semitone's %1 is the note.
struct SceneWords {
    std::string cents = "%1 c";                    // "+1.0 c"
    std::string hertz = "%1 Hz";                   // "110.00 Hz"
    std::string secondsAgo = "%1 s ago";
    std::string minutesAgo = "%1 min ago";
    std::string semitoneAbove = "1 semitone above %1";
    std::string semitoneBelow = "1 semitone below %1";
    std::string semitonesAbove = "%1 semitones above %2";
    std::string semitonesBelow = "%1 semitones below %2";
    std::string noReading = "--";
};

// English words through a window's translation: each member of SceneWords
// passed by its English text.
SceneWords translatedWords(const std::function<std::string(const char* english)>& translate);

// A desktop's own colours: the window's background, its text and the
// background of fields. The scene takes them as they are where they keep
// 3:1 against the background, and derives the rest from them.
struct SceneColours {
    Rgba window;
    Rgba text;
    Rgba base;
    bool operator==(const SceneColours&) const = default;
};

struct SceneInput {
    double width = 800.0;             // the meter's client area, device-independent pixels
    double height = 500.0;
    double scale = 1.0;               // device pixels per device-independent pixel
    double textSize = 1.0;            // 1, or the Large text factor (LargeTextFactor)
    bool dark = false;                // the scene's own palette when no desktop colours are given
    std::optional<SceneColours> desktop;
    char decimalSeparator = '.';
    NoteNames noteNames = NoteNames::English;
    SceneWords words;
    bool levelBar = false;            // the window shows no level of its own: the scene draws one
};

inline constexpr double LargeTextFactor = 1.6;

// What the model displays, copied out so a scene is made from plain data.
struct SceneState {
    StageSettings settings;
    StageDisplay display;
    std::vector<StringState> strings;
    std::vector<std::optional<double>> ages;   // per string, seconds; nothing unread
    double strobePhase = 0.0;
};

SceneState sceneState(const StageModel& model, double strobePhase);
// The same with the cards' readings given (a strum's over the model's),
// their ages on the model's clock.
SceneState sceneState(const StageModel& model, double strobePhase, const std::vector<StringState>& cards);

// A colour moved towards black or white, whichever lies farther from the
// background, until it keeps `ratio` against it; as it is when it does.
Rgba withContrast(Rgba colour, Rgba background, double ratio);

// A note's name in the chosen naming: "A#3" or, in German, "B3"; "B3" or "H3".
std::string sceneNoteName(int midi, NoteNames names);

// "+3.4 c" with the separator; apart texts in the words given.
std::string sceneCentsText(double cents, const SceneInput& input);

Scene buildScene(const SceneState& state, const SceneInput& input);

// The rectangles whose look differs from one scene to the next (united per
// item, grown by a pixel for antialiasing): what a window repaints. Empty
// when nothing changed; the whole client when the size or palette did.
std::vector<RectF> changedRects(const Scene& before, const Scene& after);

// The card under a point, for a click that fixes that string.
std::optional<int> cardAt(const Scene& scene, PointF point);

} // namespace korvelo::stage
