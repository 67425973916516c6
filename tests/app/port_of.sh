# Sourced by the scripts that start real servers.
# port_of LOG : the port a server printed as "listening on 127.0.0.1:PORT", waiting up to 5 s.
port_of() {
  local port=""
  for _ in $(seq 100); do
    port=$(grep -oE 'listening on 127\.0\.0\.1:[0-9]+' "$1" | head -1 | grep -oE '[0-9]+$' || true)
    [ -n "$port" ] && { echo "$port"; return 0; }
    sleep 0.05
  done
  return 1
}
