/*
 * Gives ALSA and JACK do-nothing error handlers, and JACK a do-nothing info handler, so nothing is
 * printed.
 */
#include "platform/audio.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

static void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
static void quietJack(const char*) {}

void platQuietAudioLibraries(void) {
  snd_lib_error_set_handler(quietAlsa);
  jack_set_error_function(quietJack);
  jack_set_info_function(quietJack);
}
