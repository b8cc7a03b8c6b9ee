/*
 * Lists the serial ports, either from QSerialPortInfo or from a replaceable provider function, and
 * finds a port by name in such a list.
 */
#include "app/portlist.h"

#include <QSerialPortInfo>

namespace PortList {

namespace {
std::function<QList<SerialPortEntry>()> &provider()
{
    // A function-local static, so it exists before its first use; it stays empty until setProvider
    // is called.
    static std::function<QList<SerialPortEntry>()> p;
    return p;
}
} // namespace

QList<SerialPortEntry> available()
{
    if (provider())
        return provider()();
    QList<SerialPortEntry> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports.append({info.portName(), info.systemLocation()});
    return ports;
}

void setProvider(std::function<QList<SerialPortEntry>()> p)
{
    provider() = std::move(p);
}

int indexOfName(const QList<SerialPortEntry> &ports, const QString &name)
{
    // With the ports COM1, com1 and the name Com1, the loop returns 1.
    int found = -1;
    for (int i = 0; i < ports.size(); ++i) {
        // A later match replaces an earlier one.
        if (ports.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            found = i;
    }
    return found;
}

} // namespace PortList
