#include "core/interfaces.h"

// The one process-wide record; systemInit fills it.
interfacest interfaces;
