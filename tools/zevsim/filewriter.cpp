/*
 * Replaces a file only after the new bytes are fully written beside it.
 */
#include "filewriter.h"

#include <cstdio>
#include <fstream>

bool writeFileAtomically(const std::string &path, const std::vector<std::uint8_t> &bytes, std::string &error)
{
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing first means a failed final flush also shows up in the stream state below.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            error = "cannot write " + path;
            return false;
        }
    }
    // On failure the temporary file is removed and the old file at path is left as it was.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = "cannot rename " + temporary + " to " + path;
        return false;
    }
    return true;
}
