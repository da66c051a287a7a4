#include "runner.h"

// Placeholder until the configuration store is in: the defaults.
TMachineConfig ReadMachineConfig(const std::string&) { return {}; }
