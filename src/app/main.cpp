/*
 * Runs the console and exits with its code, 0 after a hand-over.
 */
#include "app/startup.h"

int main(int argc, char* argv[]) { return Startup::runConsole(argc, argv); }
