#pragma once
// Readiness and shutdown for systemd's Type=notify services. Both do nothing when the service
// manager did not ask (NOTIFY_SOCKET unset), so the servers call them unconditionally.
namespace rf::server {

// Once the server listens: systemd starts what waits for it only now.
void notify_ready();
// When the server begins to stop.
void notify_stopping();

}  // namespace rf::server
