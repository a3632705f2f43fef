/*
 * Defines the single set of counters that the header's inline functions share.
 */
#include "platform/input_epoch.h"

InputEpochRec InputEpoch;
