/*
 * Runs xdotool through the shell while holding an exclusive lock on a file that test processes
 * share.
 */
#include "x_keyboard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace testing_support {

bool type_on_display(const std::string& chords) {
    const int lock = open("/tmp/velmora-test-keyboard.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Blocks until another holder closes the file.
    if (lock >= 0) flock(lock, LOCK_EX);
    const int status = std::system(("xdotool key --delay 20 " + chords).c_str());
    if (lock >= 0) close(lock);  // releases the lock
    return status == 0;
}

}  // namespace testing_support
