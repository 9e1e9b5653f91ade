#include "platform/desktop_services.h"

namespace penlore {
namespace {
DesktopServices& cell() {
  static DesktopServices services;
  return services;
}
}  // namespace

void set_desktop_services(const DesktopServices& services) { cell() = services; }

const DesktopServices& desktop_services() { return cell(); }

}  // namespace penlore
