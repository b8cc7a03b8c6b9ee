// The configuration file of SaveRestoreQ8Config and its save and restore.
#include "config/saverestoreq8config.h"

#include "app/prompts.h"

namespace SaveRestoreQ8Config {

bool Save()
{
    Prompts::instance().message(QStringLiteral("Saving the configuration is not available in this version."));
    return false;
}

bool Restore()
{
    Prompts::instance().message(QStringLiteral("Restoring the configuration is not available in this version."));
    return false;
}

} // namespace SaveRestoreQ8Config
