// The 3D scene engine: the scene loader table (interfaces.loader: loadScene,
// prepareScene, drawScene) and the math service (interfaces.engine).
//
// Call order: loadScene, then prepareScene once, then set the scene's camera
// name (and speed, frameOffset), then drawScene once per frame with
// interfaces.time set. prepareScene keeps the camera name the file gives
// only when it is a text inside the scene. A damaged scene is reported once by
// prepareScene; what is damaged in it is never followed and not drawn.
#pragma once
#include "core/interfaces.h"

const loader_Interface* getLoaderInterface(void);
const engine_Interface* getEngineInterface(void);

// For tools that evaluate a scene without a display: the checks of
// prepareScene alone, without textures, vertex normals or the renderer.
// drawScene then evaluates the scene (with any renderer table, for example
// one that draws nothing). False when the scene was not loaded by loadScene
// or was prepared already.
bool scenePrepareData(scenet* scene);

// The frame number the last drawScene evaluated every track at.
float sceneCurrentFrame(void);
