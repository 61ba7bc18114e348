// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stage view's settings as the user left them, in the "stage" group of
// the program's settings file: read once when made, each written the
// moment it changes. The only place the stage view reaches QSettings; the
// keys are the ones earlier versions wrote, so a user's file still loads.

#include "core/stage/stagenotes.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <string>
#include <vector>

namespace korvelo {

class StageViewSettings {
public:
    // At most this many own tunings are read and kept (each as
    // parseUserTuning bounds it); one spoilt by hand, or past the bound, is
    // left out, and a file claiming more is read no further.
    static constexpr int MaxOwnTunings = 200;

    StageViewSettings();

    QString mode() const { return m_mode; }
    void setMode(const QString& id) { keep(m_mode, "mode", id); }
    QString instrument() const { return m_instrument; }
    void setInstrument(const QString& id) { keep(m_instrument, "instrument", id); }
    QString tuning() const { return m_tuning; }
    void setTuning(const QString& name) { keep(m_tuning, "tuning", name); }
    // The A4 reference in tenths of a hertz, within the view's range.
    int referenceTenths() const { return m_referenceTenths; }
    void setReferenceTenths(int tenths) { keep(m_referenceTenths, "reference", tenths); }
    bool mute() const { return m_mute; }
    void setMute(bool on) { keep(m_mute, "mute", on); }
    bool largeText() const { return m_largeText; }
    void setLargeText(bool on) { keep(m_largeText, "largeText", on); }
    QString input() const { return m_input; }
    void setInput(const QString& device) { keep(m_input, "input", device); }
    QByteArray geometry() const { return m_geometry; }
    void setGeometry(const QByteArray& geometry) { keep(m_geometry, "geometry", geometry); }
    // The fixed string, 0-based; -1: chosen from the reading.
    int string() const { return m_string; }
    void setString(int string) { keep(m_string, "string", string); }
    // The note names: B natural as "H" (C D E F G A H, as German players
    // write it) or as "B". Until chosen, "H" where the language is German.
    bool hNames() const { return m_hNames; }
    void setHNames(bool on);

    const std::vector<stage::Tuning>& ownTunings() const { return m_ownTunings; }
    // Keeps them all; false, and nothing kept, beyond MaxOwnTunings.
    bool setOwnTunings(const std::vector<stage::Tuning>& all);

private:
    void write(const char* key, const QVariant& value);
    // Each setting is kept and written the moment it changes.
    template <typename T>
    void keep(T& member, const char* key, const T& value)
    {
        member = value;
        write(key, value);
    }

    QString m_mode;
    QString m_instrument;
    QString m_tuning;
    int m_referenceTenths = stage::ReferenceDefaultTenths;
    bool m_mute = false;
    bool m_largeText = false;
    QString m_input;
    QByteArray m_geometry;
    int m_string = -1;
    bool m_hNames = false;
    std::vector<stage::Tuning> m_ownTunings;
};

// The instrument id of the user's own tunings.
inline constexpr const char* OwnTuningsId = "own";

// Why a tuning named on the command line for the own tunings cannot be
// shown, in the words an unknown built-in tuning gets; empty when it is one
// of them.
QString ownTuningProblem(const StageViewSettings& settings, const std::string& tuning);

} // namespace korvelo
