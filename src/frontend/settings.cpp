// The settings in force and the settings asked for; both start zeroed.
#include "frontend/options.h"

Settings settings, delayedSettings;
