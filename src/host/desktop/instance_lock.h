// One jox at a time per display: an exclusive lock on a file in the user's runtime
// directory ($XDG_RUNTIME_DIR, else the system's temporary directory with the user id in the
// name), named after the display. The lock goes with the process, however it ends.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace desktop {

class InstanceLock {
  public:
    // The lock for `display` (e.g. ":0"), or nullptr when another jox holds it. A lock file
    // that cannot be made at all does not stop the run.
    static std::unique_ptr<InstanceLock> take(std::string_view display, bool& held_elsewhere);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // The lock file's name for a display: characters other than letters, digits, '.', '-'
    // and '_' become '_'.
    static std::string file_name(std::string_view display);

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace desktop
