// The engine program.
#include "corvane/entry/frozen_entry.h"

int main(int argc, char** argv) { return corvane::frozen_entry(argc, argv); }
