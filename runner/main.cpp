// The desktop program ovelin_dareduziv.
#include "runner/host/host_main.h"

int main(int argc, char** argv) { return runner::runHost(argc, argv); }
