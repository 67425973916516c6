#include "service_notify.h"

#include <systemd/sd-daemon.h>

namespace rf::server {

// A failed notification changes nothing about serving; systemd reports a missing READY itself.
void notify_ready() { (void)sd_notify(0, "READY=1"); }

void notify_stopping() { (void)sd_notify(0, "STOPPING=1"); }

}  // namespace rf::server
