#include "relay_log.h"

// The writing itself is the servers' shared log writer (platform/cli/log_writer.cpp).
