// The "Firmware" page: folder scan, version comparison, download and load.
#include "app/window1.h"

#include "app/prompts.h"

namespace {
void notAvailable(const QString &what)
{
    Prompts::instance().message(what + QStringLiteral(" is not available in this version."));
}
} // namespace

void Window1::Checklocalfiles() {}
void Window1::CheckNewVersion() {}
void Window1::GetRevButton_Action() { notAvailable(QStringLiteral("Checking versions")); }
void Window1::CopyNewFilesButton_Action() { notAvailable(QStringLiteral("Copying new files")); }
void Window1::SendZEVButton_Action() { notAvailable(QStringLiteral("Sending firmware")); }
void Window1::DoDownLoad() {}
void Window1::MyShell_DataAvailable() {}
void Window1::MyShell_Completed() {}
