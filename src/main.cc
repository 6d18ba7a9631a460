/*
 * Hands the command line to runProgram; if that returns, main exits with 0.
 */
#include "dialogue/driver.h"

int main(int argc, char** argv) { runProgram(argc, argv); }
