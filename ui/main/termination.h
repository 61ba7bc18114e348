// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGINT, SIGTERM and SIGHUP, turned into a Qt signal on the GUI thread so
// the program ends through its ordinary shut-down and the mute switch is
// put back.

#include <QObject>

class QSocketNotifier;

namespace korvelo {

class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance per process. Without the pipe
    // they need it says so on stderr and installs none.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Whether the handlers are in place.
    bool active() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace korvelo
