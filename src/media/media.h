// Images and video clips: the image service and the video clip service.
#pragma once
#include "core/interfaces.h"

const image_Interface* getImageInterface(void);
const dv_Interface* getDvInterface(void);

extern const char imageBanner[];
extern const char dvBanner[];
