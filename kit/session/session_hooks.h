// Joins the layers below to the session: the output layer's hooks
// (kit/output/output_hooks.h) become key input with its session checks, the
// run-command code, the status line and the node messages. KitStartup calls
// it; so does whatever starts a session without KitStartup (the tests).
#pragma once

void InstallSessionHooks();
