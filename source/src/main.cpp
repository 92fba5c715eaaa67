// The program's entry point: the toolkit's standard one, creating the one MainApp.
#include "source/src/MainApp.h"

wxIMPLEMENT_APP(MainApp);
