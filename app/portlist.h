#pragma once

#include <QList>
#include <QString>

#include <functional>

// The system's serial ports as the "Port" page lists them: each with the
// name shown in the pop-up and the device path that is opened.
struct SerialPortEntry
{
    QString name;
    QString path;
};

namespace PortList {

// The ports the system lists now.
QList<SerialPortEntry> available();
// Replaces the system's list (tests list simulated devices); an empty
// function restores the system's list.
void setProvider(std::function<QList<SerialPortEntry>()> provider);
// The index of the last port named name (letter case ignored); -1 if none.
int indexOfName(const QList<SerialPortEntry> &ports, const QString &name);

} // namespace PortList
