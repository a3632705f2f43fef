/*
 * Reaches the session services through a pointer that a null argument never clears.
 */
#include "kit/output/output_hooks.h"

#include "kit/output/output_state.h"

const SessionServices& SessionAbove() { return *KitOutput.session; }

void GiveSessionServices(const SessionServices* services) {
  KitOutput.session = services ? services : &kNoSessionServices;
}
