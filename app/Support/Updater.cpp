// The updater interface: its change signal is generated from the header.
#include "Support/Updater.h"
