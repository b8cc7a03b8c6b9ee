/*
 * Holds the one shared firmware file name the loader reads.
 */
#include "firmware/versionedfilename.h"

namespace VersionedFilename {

QString m_mstrPath;

} // namespace VersionedFilename
