/*
 * Maps COM port names to Linux devices and gives a device a COM number. A name resolves to a link
 * of the same name in the ports folder when there is one, else to a default device of one of three
 * families. com_port_for_device makes such links among COM97 to COM100, using again one that
 * already resolves to the device.
 */
#include "platform/com_names.h"
#include "platform/real_path.h"
#include "platform/serial_device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <cctype>

namespace {

constexpr int kPortsPerFamily = 32;
constexpr int kFirstLinkOnlyPort = 97;  // COM97-100 have no default device

// mkdir -p for the user's own ports folder.
bool make_folder(const std::string& dir) {
  // The search starts at index 1, so the leading "/" of an absolute path gives no empty first
  // part: "/a/b" makes "/a" and then "/a/b", and folders already there are accepted.
  for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

struct DeviceFamily {
  int first_port;
  const char* prefix;
};

// Each family covers 32 ports from first_port: COM33 is /dev/ttyUSB0 and COM64 is /dev/ttyUSB31.
constexpr DeviceFamily kFamilies[] = {{1, "/dev/ttyS"}, {33, "/dev/ttyUSB"}, {65, "/dev/ttyACM"}};

}  // namespace

std::string com_device_path(const std::string& port_name, const std::string& ports_dir) {
  const int n = com_port_number(port_name);
  if (n == 0) return {};

  std::string link = ports_dir + "/" + port_name;
  struct stat st {};
  // lstat counts a link even when its target is gone, and the link's own path is returned, not its
  // target.
  if (lstat(link.c_str(), &st) == 0) return link;
  for (const DeviceFamily& family : kFamilies)
    if (n >= family.first_port && n < family.first_port + kPortsPerFamily)
      return family.prefix + std::to_string(n - family.first_port);
  return {};
}

int com_port_for_device(const std::string& device, const std::string& ports_dir, std::string* error) {
  const std::string problem = serial_device_problem(device);
  if (!problem.empty()) {
    *error = "'" + device + "' is no serial device: " + problem +
             ".\nGive the serial adapter's device, e.g. /dev/ttyUSB0 or a name in /dev/serial/by-id/.";
    return 0;
  }
  const std::string target = real_path(device);
  if (!make_folder(ports_dir)) {
    *error = "cannot make the ports folder " + ports_dir + ": " + std::strerror(errno);
    return 0;
  }
  int free_port = 0;
  // One pass both returns at once a link that already resolves to the device and remembers the
  // lowest unused number. With COM97 naming another device, COM98 missing and COM99 pointing to
  // the target, the result is 99.
  for (int n = kFirstLinkOnlyPort; n <= kLastComPort; ++n) {
    const std::string link = ports_dir + "/" + com_port_name(com_item_text(n));
    struct stat link_st {};
    if (lstat(link.c_str(), &link_st) != 0) {
      if (!free_port) free_port = n;
    } else if (real_path(link) == target) {
      return n;
    }
  }
  // This is built before free_port is checked; when free_port is 0 the name is not used.
  const std::string link = ports_dir + "/" + com_port_name(com_item_text(free_port));
  // A by-id name stays right when the adapter comes back under another ttyUSB number.
  const std::string link_target = device[0] == '/' ? device : target;
  // A relative device name is replaced by its resolved path, because a link's relative target
  // would be read from the ports folder.
  if (!free_port || symlink(link_target.c_str(), link.c_str()) != 0) {
    *error = free_port ? "cannot make the link " + link + ": " + std::strerror(errno)
                       : "COM97 ... COM100 in " + ports_dir + " all name other devices: remove one of them";
    return 0;
  }
  return free_port;
}
