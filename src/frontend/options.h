// The option handlers and the setoption command: the table itself is in search/options_table.h.
#pragma once

#include <string_view>

#include "search/options_table.h"

// Installs the handlers, sets every row to its default and runs its handler.
void options_init();
void options_free();
void print_options();
void setoption(char* args);
bool option_set_by_name(std::string_view name, std::string_view value);
void process_delayed_settings();
// Sets the evaluation mode and loads the network as "Use NNUE" and EvalFile say.
void network_init_from_options();
