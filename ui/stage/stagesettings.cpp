// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/stage/stagesettings.h"

#include "core/stage/stageoptions.h"

#include <QLocale>
#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace korvelo {

namespace {

// The constructor and both writing methods enter this group first, so a setting is stored as
// "stage/mode" and the like; a method that skipped it would read and write other keys.
const QString Group = QStringLiteral("stage");
const QString OwnTuningsKey = QStringLiteral("ownTunings");

} // namespace

// Each value() call names what to take when the key is absent, so an empty settings file gives the
// guitar in tuning mode, speakers unmuted and no fixed string. Nothing is written back here.
StageViewSettings::StageViewSettings()
{
    QSettings s;
    s.beginGroup(Group);
    m_mode = s.value(QStringLiteral("mode"), QStringLiteral("tuning")).toString();
    m_instrument = s.value(QStringLiteral("instrument"), QStringLiteral("guitar")).toString();
    m_tuning = s.value(QStringLiteral("tuning")).toString();
    m_referenceTenths = s.value(QStringLiteral("reference"), stage::ReferenceDefaultTenths).toInt();
    if (m_referenceTenths < stage::ReferenceMinTenths || m_referenceTenths > stage::ReferenceMaxTenths)
        m_referenceTenths = stage::ReferenceDefaultTenths;  // a settings file edited by hand
    m_mute = s.value(QStringLiteral("mute"), false).toBool();
    m_largeText = s.value(QStringLiteral("largeText"), false).toBool();
    m_input = s.value(QStringLiteral("input"), QStringLiteral("default")).toString();
    m_geometry = s.value(QStringLiteral("geometry")).toByteArray();
    m_string = s.value(QStringLiteral("string"), -1).toInt();
    const QString names = s.value(QStringLiteral("noteNames")).toString();
    // Only a stored "H" or "B" settles it. No key, or another text, gives H under a German locale
    // and B elsewhere.
    m_hNames = names == QLatin1String("H")
               || (names != QLatin1String("B") && QLocale().language() == QLocale::German);

    // The count is the file's word: only the bound's worth is read.
    const int claimed = s.beginReadArray(OwnTuningsKey);
    // A claimed 5000 becomes 200, and a negative count becomes 0.
    const int n = std::clamp(claimed, 0, MaxOwnTunings);
    for (int i = 0; i < n; ++i) {
        s.setArrayIndex(i);
        std::string error;
        // One spoilt by hand is left out, the others kept.
        if (auto t = stage::parseUserTuning(s.value(QStringLiteral("name")).toString().toStdString(),
                                            s.value(QStringLiteral("notes")).toString().toStdString(), &error))
            m_ownTunings.push_back(*t);
    }
    s.endArray();
}

void StageViewSettings::write(const char* key, const QVariant& value)
{
    QSettings s;
    s.beginGroup(Group);
    s.setValue(QLatin1String(key), value);
}

void StageViewSettings::setHNames(bool on)
{
    m_hNames = on;
    write("noteNames", on ? QStringLiteral("H") : QStringLiteral("B"));
}

bool StageViewSettings::setOwnTunings(const std::vector<stage::Tuning>& all)
{
    if (all.size() > static_cast<std::size_t>(MaxOwnTunings))
        return false;
    m_ownTunings = all;
    QSettings s;
    s.beginGroup(Group);
    // Writing an array only overwrites the entries it reaches. Without this, going from five
    // tunings to three would leave the fourth and fifth in the file.
    s.remove(OwnTuningsKey);
    s.beginWriteArray(OwnTuningsKey, static_cast<int>(all.size()));
    for (std::size_t i = 0; i < all.size(); ++i) {
        s.setArrayIndex(static_cast<int>(i));
        s.setValue(QStringLiteral("name"), QString::fromStdString(all[i].name));
        s.setValue(QStringLiteral("notes"), QString::fromStdString(stage::notesText(all[i])));
    }
    s.endArray();
    // Writes the list out now instead of leaving it to QSettings' own later moment.
    s.sync();
    return true;
}

QString ownTuningProblem(const StageViewSettings& settings, const std::string& tuning)
{
    return QString::fromStdString(stage::ownTuningProblem(settings.ownTunings(), tuning));
}

} // namespace korvelo
