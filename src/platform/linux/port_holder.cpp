/*
 * Finds another process that holds a serial port by comparing the port's resolved path with every
 * link under /proc/<pid>/fd, and names a process from its comm file.
 */
#include "platform/linux/port_holder.h"
#include "platform/real_path.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>

pid_t find_port_user(const std::string& device) {
  const std::string target = real_path(device);
  if (target.empty()) return 0;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
  if (!proc) return 0;
  while (dirent* process = readdir(proc.get())) {
    // Entries that are not numbers give atoi 0 and are skipped, as is this process itself.
    const pid_t pid = static_cast<pid_t>(std::atoi(process->d_name));
    if (pid <= 0 || pid == getpid()) continue;
    const std::string fd_dir = std::string("/proc/") + process->d_name + "/fd";
    std::unique_ptr<DIR, int (*)(DIR*)> fds(opendir(fd_dir.c_str()), closedir);
    if (!fds) continue;
    while (dirent* fd = readdir(fds.get())) {
      char link[PATH_MAX];
      ssize_t n = readlink((fd_dir + "/" + fd->d_name).c_str(), link, sizeof link - 1);
      // readlink does not terminate its result, so exactly n bytes are compared; the first
      // matching process found is returned.
      if (n > 0 && target.compare(0, std::string::npos, link, static_cast<size_t>(n)) == 0) return pid;
    }
  }
  return 0;
}

std::string process_text(pid_t pid) {
  if (pid <= 0) return {};
  std::string name;
  std::ifstream(("/proc/" + std::to_string(pid) + "/comm").c_str()) >> name;
  const std::string process = "process " + std::to_string(pid);
  return name.empty() ? process : name + " (" + process + ")";
}
