/*
 * Holds the one global SearchLimits, zeroed before main runs.
 */
#include "search/limits.h"

SearchLimits Limits;
