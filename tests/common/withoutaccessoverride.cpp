/*
 * The constructor reads the calling thread's capabilities, saves the two effective words and
 * writes them back without the two access-override bits; the destructor restores the saved words
 * only when that write succeeded.
 */
#include "withoutaccessoverride.h"

#include <initializer_list>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool readCapabilities(__user_cap_data_struct (&data)[2])
{
    // Version 3 with pid 0 names the calling thread and uses two data words: capabilities 0–31 in
    // the first, 32–63 in the second.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool writeCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

WithoutAccessOverride::WithoutAccessOverride()
{
    __user_cap_data_struct data[2]{};
    if (!readCapabilities(data))
        return;
    m_savedEffective[0] = data[0].effective;
    m_savedEffective[1] = data[1].effective;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
    // The permitted and inheritable sets go back as they were read, so only the effective set
    // changes.
    m_valid = writeCapabilities(data);
}

WithoutAccessOverride::~WithoutAccessOverride()
{
    if (!m_valid)
        return;
    // The permitted set still holds what was taken out of the effective
    // one, so raising it again needs no privilege.
    __user_cap_data_struct data[2]{};
    if (!readCapabilities(data))
        return;
    data[0].effective = m_savedEffective[0];
    data[1].effective = m_savedEffective[1];
    writeCapabilities(data);
}
