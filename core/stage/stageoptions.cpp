// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/stage/stageoptions.h"

#include "core/stage/stagenotes.h"

namespace korvelo::stage {

namespace {

// Checks the stage view's command-line settings and turns accepted ones into the choices for one
// run. stageOptionsProblem comes first and returns the first problem it meets; ownTuningProblem
// settles the case it leaves open, a name among the user's own tunings. stageChoiceFrom then
// converts the values, relying on that check for its parsing. No state is kept between calls.
std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

} // namespace

std::string stageOptionsProblem(const StageOptions& o)
{
    // The table points at the options' own values, so one loop can test which were given and name
    // the offender.
    const std::pair<const char*, const std::optional<std::string>*> settings[] = {
        {"reference", &o.reference}, {"mode", &o.mode}, {"instrument", &o.instrument}, {"tuning", &o.tuning}};
    for (const auto& [name, value] : settings) {
        if (*value && !o.stage)
            return std::string("--") + name + " is a setting of the stage view: give --stage with it";
    }
    if (o.precise && o.stage)
        return "--precise is for the classic window; the stage view always reads precisely";
    if (o.reference) {
        std::string why;
        if (!parseReference(*o.reference, &why))
            return "--reference: " + why;
    }
    if (o.mode && !parseMode(*o.mode))
        return "--mode: '" + *o.mode + "' is not chromatic, tuning or strum";
    const std::string instrument = o.instrument.value_or(std::string());
    if (o.instrument && instrument != OwnInstrumentId && !instrumentById(instrument)) {
        std::vector<std::string> ids;
        for (const Instrument& i : instruments())
            ids.push_back(i.id);
        ids.push_back(OwnInstrumentId);
        return "--instrument: '" + instrument + "' is not one of " + joined(ids);
    }
    // An empty instrument can only mean that none was given, since a given one has passed the
    // check above; the tuning is then looked up among the guitar's.
    if (o.tuning && instrument != OwnInstrumentId) {
        const std::string id = instrument.empty() ? std::string("guitar") : instrument;
        // Cannot be null here: the id is either "guitar" or one instrumentById has already found.
        const Instrument* i = instrumentById(id);
        if (!tuningByName(*i, *o.tuning)) {
            std::vector<std::string> names;
            for (const Tuning& t : i->tunings)
                names.push_back(t.name);
            return "--tuning: " + id + " has no tuning '" + *o.tuning + "' (it has: " + joined(names) + ")";
        }
    }
    return std::string();
}

// The names gathered on the way serve only the message when no kept tuning matches.
std::string ownTuningProblem(const std::vector<Tuning>& kept, const std::string& tuning)
{
    std::vector<std::string> names;
    for (const Tuning& t : kept) {
        if (t.name == tuning)
            return std::string();
        names.push_back(t.name);
    }
    const std::string has = names.empty() ? std::string("it has none yet: the stage view's New tuning makes one")
                                          : "it has: " + joined(names);
    return std::string("--tuning: ") + OwnInstrumentId + " has no tuning '" + tuning + "' (" + has + ")";
}

StageChoice stageChoiceFrom(const StageOptions& o)
{
    StageChoice c;
    // No reason is asked for, as the text was checked before. An option absent or empty leaves its
    // field unset, so the kept setting applies.
    if (o.reference && !o.reference->empty())
        c.referenceTenths = parseReference(*o.reference, nullptr);
    if (o.mode && !o.mode->empty())
        c.mode = parseMode(*o.mode);
    if (o.instrument && !o.instrument->empty())
        c.instrument = *o.instrument;
    if (o.tuning && !o.tuning->empty())
        c.tuning = *o.tuning;
    return c;
}

} // namespace korvelo::stage
