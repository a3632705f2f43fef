/*
 * Defines the one Look record whose counts LookStamp combines.
 */
#include "platform/look.h"

LookRec Look;
