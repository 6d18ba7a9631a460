#include "model/field_table.h"

#include <array>

namespace {

constexpr std::array<std::string_view, kFieldCount> kLabels = {
    "Title                :", "Author               :", "Email Address        :",
    "Misc. Author Info    :", "Description          :", "Additional Credits To:",
    "(2nd line)           :", "(3rd line)           :", "Episode and Level #  :",
    "Single Player        :", "Coperative2-4Player  :", "Deathmatch2-4Player  :",
    "Difficulty Settings  :", "New Sounds           :", "New Graphics         :",
    "Demos Replaced       :", "Base                 :", "Build Time           :",
    "Editor(s) Used       :", "Known Bugs           :",
};

static_assert([] {
  for (std::string_view l : kLabels) {
    if (l.size() != 22 || l.back() != ':') return false;
  }
  return true;
}());

}  // namespace

std::string_view label(int i) { return kLabels.at(static_cast<size_t>(i - 1)); }
