// Process and file services: where the executable lives, and file deletion.
#pragma once

#include <string>

namespace vsc::sys {

// Full path of the running executable (from /proc/self/exe); empty when unknown.
std::string executablePath();

// The text before the last '/' of a path; the whole path when it has none.
std::string folderOf(const std::string& path);

// folderOf(executablePath()).
std::string executableFolder();

// Removes a file; false when it could not be removed (errno tells why).
bool deleteFile(const std::string& path);

}  // namespace vsc::sys
