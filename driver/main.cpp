// mmlify: converts a Standard MIDI File to MML text.
#include "driver/Run.h"

int main(int argc, char** argv) { return mmlify::run(argc, argv); }
