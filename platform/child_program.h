// Running another program in the foreground, the way DOS runs a child: the
// caller waits until it has ended. The program is started directly (no shell
// reads its arguments), with the sysop's terminal handed over for the
// duration and taken back afterwards.
#pragma once
#include <string>
#include <vector>

// program names a file (a host path, mapped like every host path) or, when
// it names no directory, a program found on PATH. args are the program's
// arguments after its name. Returns false with errno set when the program
// could not be started; its exit status is not reported.
//
// While the program runs, an interrupt or quit key on the terminal is the
// program's alone; a hang-up or termination request is kept for the next wait
// (platform/wait.h). With the manual clock the wait advances the clock by the
// time the program took, as every wait does.
bool RunChildProgram(const std::string& program, const std::vector<std::string>& args);
