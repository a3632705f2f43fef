/*
 * Defines the one shared hook table, whose member initializers leave no pointer null.
 */
#include "kit/output/output_hooks.h"

OutputHooksRec OutputHooks;
