// Move generation by category into caller-provided lists; each returns the end of what it wrote.
#pragma once

#include "board/position.h"

ScoredMove* generate_captures(const Position* pos, ScoredMove* list);
ScoredMove* generate_quiets(const Position* pos, ScoredMove* list);
ScoredMove* generate_quiet_checks(const Position* pos, ScoredMove* list);
ScoredMove* generate_evasions(const Position* pos, ScoredMove* list);
ScoredMove* generate_non_evasions(const Position* pos, ScoredMove* list);
ScoredMove* generate_legal(const Position* pos, ScoredMove* list);
