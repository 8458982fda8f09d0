// Materials of the generator: parsing table names, their canonical form, and the order in which a
// material's dependencies (what captures and promotions lead to) must be solved.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "board/types.h"

struct Material {
  std::string name;             // canonical table name, e.g. "KQvKR"
  int numPieces = 0;            // kings included
  std::array<int, 16> count{};  // [piece code]
  bool hasPawns = false;
  bool symmetric = false;  // both sides own the same pieces
  Key key = 0;             // material key, the first-named side playing white
};

// Counts of a name such as "KQvKR"; false when it is not one king per side and known letters.
bool material_counts(std::string_view name, std::array<int, 16>* count);

// The canonical name of a set of pieces, and whether the canonical white is the given black.
std::string canonical_name(const std::array<int, 16>& count, bool* swapped = nullptr);

// A material of three to seven pieces named as a table file is (either colour order accepted).
// False with a message in *error when the name is not usable.
bool material_parse(std::string_view name, Material* out, std::string* error);

// The materials a capture or a promotion (or both at once) leads to, bare kings excluded.
std::vector<std::string> material_children(const Material& m);

// The given materials with everything they depend on, each after all its dependencies.
std::vector<std::string> solve_order(const std::vector<std::string>& names);
