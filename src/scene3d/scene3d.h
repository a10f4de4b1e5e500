// The 3D scene engine: the scene loader table (interfaces.loader) and the
// math service (interfaces.engine).
#pragma once
#include "core/interfaces.h"

// Slot 0, loadScene, is here; prepareScene and drawScene (slots 1 and 2)
// belong to the scene drawing code and stay null until it exists.
const loader_Interface* getLoaderInterface(void);
const engine_Interface* getEngineInterface(void);
