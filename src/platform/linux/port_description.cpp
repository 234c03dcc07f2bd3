/*
 * Builds a readable name for a serial device. A path under /dev/pts gives "pseudo-terminal".
 * Otherwise the name is the USB product and maker, found by climbing the sysfs tree above the tty,
 * with the device's by-id name in brackets. Either part is given alone when the other is missing,
 * and the result is empty when the device cannot be resolved.
 */
#include "platform/port_description.h"
#include "platform/real_path.h"

#include <dirent.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

constexpr int kLevelsToTheUsbDevice = 5;  // class device -> tty -> port -> interface -> USB device

std::string first_line(const std::string& path) {
  std::string line;
  std::ifstream file(path);
  std::getline(file, line);
  return line;
}

// "FTDI FT232R USB UART" from the USB device above the tty in the device tree.
std::string usb_product(const std::string& tty_name, const std::string& sys_dir) {
  std::string dir = real_path(sys_dir + "/class/tty/" + tty_name);
  // Climbs at most six folders and stops at the root; the first folder with a product file wins.
  for (int level = 0; level <= kLevelsToTheUsbDevice && dir.size() > 1; ++level) {
    const std::string product = first_line(dir + "/product");
    if (!product.empty()) {
      const std::string maker = first_line(dir + "/manufacturer");
      // The maker is put in front only when the product does not already start with it.
      return maker.empty() || product.compare(0, maker.size(), maker) == 0 ? product : maker + " " + product;
    }
    dir.erase(dir.rfind('/'));
  }
  return {};
}

std::string by_id_name(const std::string& device, const std::string& by_id_dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(by_id_dir.c_str()), closedir);
  if (!dir) return {};
  while (dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    // Matches the by-id link whose resolved target is the device's real path.
    if (name != "." && name != ".." && real_path(by_id_dir + "/" + name) == device) return name;
  }
  return {};
}

}  // namespace

std::string port_description(const std::string& device, const std::string& sys_dir, const std::string& by_id_dir) {
  const std::string real = real_path(device);
  if (real.empty()) return {};
  if (real.compare(0, 9, "/dev/pts/") == 0) return "pseudo-terminal";
  const std::string product = usb_product(real.substr(real.rfind('/') + 1), sys_dir);
  const std::string stable_name = by_id_name(real, by_id_dir);
  if (product.empty() || stable_name.empty()) return product + stable_name;
  return product + " (" + stable_name + ")";
}
