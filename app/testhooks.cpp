// SPDX-License-Identifier: GPL-3.0-or-later
#include "testhooks.h"

#include "platform/fake/fakemixer.h"
#include "platform/fake/fakewave.h"
#include "ui/main/messages.h"

#include <QFile>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <map>

namespace korvelo::testhooks {

namespace {

// Lets a test script the fake back ends through the environment and read back what happened from a
// log file. The log's path is the only state kept here and doubles as the on switch: while it is
// empty, event and finish do nothing, so the program can call them on every run. install sets the
// path, event adds lines as things happen, and finish adds the fakes' recorded calls at the end.
QString g_log;

void append(const QString& line)
{
    // Opened and closed for each line, so a line is in the file once append returns; earlier
    // content is kept, and a failed open drops the line.
    QFile file(g_log);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

}  // namespace

bool install()
{
    FakeWaveBackend* wave = waveFakeBackend();
    FakeMixerBackend* mixer = mixerFakeBackend();
    if (!wave || !mixer)
        return false;
    const QStringList refused = qEnvironmentVariable("KORVELO_FAKE_REFUSE_BITS")
                                    .split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& bits : refused)
        wave->refuseBits(static_cast<WORD>(bits.toUInt()));
    const QStringList failures = qEnvironmentVariable("KORVELO_FAKE_FAIL")
                                     .split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& failure : failures) {
        // An entry without "=" or with nothing before it is skipped; "waveInOpen=4" splits at 10
        // into the name and code 4.
        const qsizetype at = failure.lastIndexOf(QLatin1Char('='));
        if (at > 0)
            wave->queueResult(failure.left(at).toStdString(),
                              static_cast<MMRESULT>(failure.mid(at + 1).toUInt()));
    }
    if (qEnvironmentVariable("KORVELO_FAKE_MUTED") == QLatin1String("1"))
        mixer->setMuted(true);
    // The scripting above stays in force without a log; only logging and the message presenter are
    // left out.
    g_log = qEnvironmentVariable("KORVELO_FAKE_LOG");
    if (g_log.isEmpty())
        return false;
    const bool boxes = qEnvironmentVariable("KORVELO_FAKE_BOXES") == QLatin1String("1");
    setMessagePresenter([boxes](MessageKind kind, const QString& text) {
        event((kind == MessageKind::Error ? QStringLiteral("error: ") : QStringLiteral("message: ")) +
              text);
        if (boxes) {
            // Said from inside the box's own loop: a test waits on this
            // rather than on a guess of how long the box takes to come.
            QTimer::singleShot(0, [] { event(QStringLiteral("box: open")); });
            presentInBox(kind, text);
        }
    });
    return true;
}

bool active()
{
    return !g_log.isEmpty();
}

void event(const QString& line)
{
    if (active())
        append(line);
}

void finish()
{
    if (!active())
        return;
    // Both fakes' calls in the order they were made.
    std::map<std::uint64_t, QString> lines;
    // The map sorts by call number, which merges the two lists: wave calls 1 and 3 and mixer call
    // 2 come out as 1, 2, 3. Numbers must differ between the fakes, or one line would replace
    // another.
    if (FakeWaveBackend* wave = waveFakeBackend())
        for (const FakeWaveCall& c : wave->calls())
            lines[c.number] = QStringLiteral("wave: %1").arg(QString::fromStdString(c.function));
    FakeMixerBackend* mixer = mixerFakeBackend();
    if (mixer) {
        for (const FakeMixerCall& c : mixer->calls()) {
            QString line = QStringLiteral("mixer: %1").arg(QString::fromStdString(c.function));
            if (c.function == "mixerSetControlDetails")
                line += QStringLiteral("=%1").arg(c.value);
            lines[c.number] = line;
        }
    }
    for (const auto& [number, line] : lines)
        append(line);
    if (mixer)
        append(QStringLiteral("muted: %1").arg(mixer->muted() ? 1 : 0));
}

}  // namespace korvelo::testhooks
