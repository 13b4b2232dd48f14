#include "tavrin/Client.h"
#include "tavrin/ProgramStart.h"

int main(int argc, char** argv) { return tavrin::startProgram(argc, argv, tavrin::runClient); }
