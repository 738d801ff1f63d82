/*
 * Finds the running executable through /proc/self/exe, cuts a path at its last slash and unlinks
 * files, reporting failure as an empty string or false.
 */
#include "host/sys/process.h"

#include <unistd.h>

#include <vector>

namespace vsc::sys {

std::string executablePath()
{
    // readlink does not say whether it truncated, so grow until the answer fits.
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        // A full buffer may hold a cut path, so 256 bytes read into 256 cause a retry with 512.
        // readlink adds no terminator, hence the explicit length.
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        if (buffer.size() >= 65536)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string folderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

std::string executableFolder()
{
    return folderOf(executablePath());
}

bool deleteFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

}  // namespace vsc::sys
