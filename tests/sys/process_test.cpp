/*
 * Checks that the process helpers find the running program, cut the folder out of a path and
 * delete a file.
 */
#include "host/sys/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

using namespace vsc::sys;

TEST(Process, ExecutablePathNamesThisTestProgram)
{
    std::string path = executablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    struct stat self {}, named {};
    ASSERT_EQ(::stat("/proc/self/exe", &self), 0);
    ASSERT_EQ(::stat(path.c_str(), &named), 0);
    // stat follows the /proc link, so equal inode numbers mean the same file.
    EXPECT_EQ(self.st_ino, named.st_ino);
    // With "/a/b/prog", "/a/b" plus "/prog" must give the path back.
    EXPECT_EQ(executableFolder() + path.substr(path.rfind('/')), path);
}

TEST(Process, FolderEndsBeforeTheLastSlash)
{
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/opt/app/bin/host", "/opt/app/bin"},
        {"/host", ""},
        {"relative/dir/", "relative/dir"},
        {"noslash", "noslash"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folderOf(c.path), c.folder) << c.path;
}

TEST(Process, DeleteFileRemovesOnlyWhatExists)
{
    char name[] = "/tmp/vsc_sys_deleteXXXXXX";
    // mkstemp fills in the X characters in place, so name has to be a writable array.
    int fd = ::mkstemp(name);
    ASSERT_NE(fd, -1);
    ::close(fd);
    EXPECT_TRUE(deleteFile(name));
    EXPECT_NE(::access(name, F_OK), 0);
    EXPECT_FALSE(deleteFile(name));
    EXPECT_EQ(errno, ENOENT);
}
