// The engine program.
#include "corvane/frozen_entry.h"

int main(int argc, char** argv) { return corvane::frozen_entry(argc, argv); }
