// Zephrane: the program's entry point.
#include "game/Application.h"

int main(int argc, char** argv) { return RunProgram(JoinCommandLine(argc, argv)); }
