#include "install/InstallLogFile.h"

#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    constexpr size_t streamBufferBytes = 32768;
    constexpr int nameSuffixLength = 4; // ".txt", kept after the unique part
}

InstallLogFile InstallLogFile::create (const juce::File& folder)
{
    const auto pattern = folder.getChildFile ("install log XXXXXX.txt").getFullPathName().toStdString();
    std::vector<char> path (pattern.begin(), pattern.end());
    path.push_back (0);

    // O_EXCL with mode 0600: a fresh file of our own, never an existing one or a link's target.
    const int fd = mkostemps (path.data(), nameSuffixLength, O_CLOEXEC);
    if (fd < 0)
        return {};

    InstallLogFile log;
    log.file = juce::File (juce::String::fromUTF8 (path.data()));
    log.stream = std::make_unique<juce::FileOutputStream> (log.file, streamBufferBytes);

    // The stream opens the file again by name. In a sticky temporary folder nobody else can
    // swap our file in between, but make sure the stream writes into the very file made above.
    struct stat made, named;
    const bool sameFile = fstat (fd, &made) == 0
                       && lstat (path.data(), &named) == 0
                       && S_ISREG (named.st_mode)
                       && made.st_dev == named.st_dev && made.st_ino == named.st_ino;
    close (fd);

    if (! sameFile || ! log.stream->openedOk())
    {
        log.stream.reset();
        if (sameFile)
            log.file.deleteFile();
        return {};
    }
    return log;
}
