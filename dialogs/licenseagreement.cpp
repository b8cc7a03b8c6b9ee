#include "dialogs/licenseagreement.h"

#include "app/prompts.h"
#include "app/window1.h"

namespace LicenseAgreement {

void ShowModal()
{
    const Prompts::Answer answer = Prompts::instance().question(
        QStringLiteral("Do you accept the ZEV Utility licence agreement?"),
        QStringLiteral("The licence text is in License.rtf in the Help folder."), Prompts::Buttons::YesNo);
    Window1::instance()->m_Agree = answer == Prompts::Answer::Yes;
}

} // namespace LicenseAgreement
