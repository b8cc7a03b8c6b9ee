#pragma once

// The licence agreement asked for at the first start.
namespace LicenseAgreement {
// Asks the user to accept the licence; sets Window1::m_Agree.
void ShowModal();
}
