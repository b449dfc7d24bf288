// The updater's process entry.
#include "updater/UpdaterApp.h"

int main(int argc, char** argv) { return Updater::UpdaterMain(argc, argv); }
