/*
 * Builds, at compile time, the fixed sequence of lines that the fields take up. One table holds
 * the labels and their sections, and one walk over it puts in a section's opening lines wherever
 * the section changes. The walk runs twice, first to count the lines and then to fill an array of
 * exactly that size, so count and content cannot drift apart. Callers get views of constant data
 * that stay valid for the whole run.
 */
#include "model/field_table.h"

#include <array>

#include "model/texts.h"

namespace {

/// The groups the fields fall into, in the order they are asked and written.
enum class Section { kAuthor, kDescription, kCredits, kPlay, kConstruction };

struct Field {
  std::string_view label;
  Section section;
};

// A field's number is its row here plus one, so moving a row renumbers its answer. Rows of one
// section must stay adjacent, or its opening lines would come out twice.
constexpr std::array<Field, kFieldCount> kFields = {{
    {"Title                :", Section::kAuthor},
    {"Author               :", Section::kAuthor},
    {"Email Address        :", Section::kAuthor},
    {"Misc. Author Info    :", Section::kAuthor},
    {"Description          :", Section::kDescription},
    {"Additional Credits To:", Section::kCredits},
    {"(2nd line)           :", Section::kCredits},
    {"(3rd line)           :", Section::kCredits},
    {"Episode and Level #  :", Section::kPlay},
    {"Single Player        :", Section::kPlay},
    {"Coperative2-4Player  :", Section::kPlay},
    {"Deathmatch2-4Player  :", Section::kPlay},
    {"Difficulty Settings  :", Section::kPlay},
    {"New Sounds           :", Section::kPlay},
    {"New Graphics         :", Section::kPlay},
    {"Demos Replaced       :", Section::kPlay},
    {"Base                 :", Section::kConstruction},
    {"Build Time           :", Section::kConstruction},
    {"Editor(s) Used       :", Section::kConstruction},
    {"Known Bugs           :", Section::kConstruction},
}};

// Stops the build if a label has another width or ending, which would break the column where the
// answers start.
static_assert([] {
  for (const Field& f : kFields) {
    if (f.label.size() != 22 || f.label.back() != ':') return false;
  }
  return true;
}());

constexpr std::string_view kAuthorOpening[] = {kSeparatorLine};
constexpr std::string_view kBlankOpening[] = {""};
constexpr std::string_view kPlayOpening[] = {"", kSeparatorLine, "", kPlaySectionTitle, ""};
constexpr std::string_view kConstructionOpening[] = {"", kConstructionSectionTitle, ""};

/// The fixed lines that stand before the first field of a section.
constexpr std::span<const std::string_view> openingLines(Section s) {
  switch (s) {
    case Section::kAuthor:
      return kAuthorOpening;
    case Section::kDescription:
    case Section::kCredits:
      return kBlankOpening;
    case Section::kPlay:
      return kPlayOpening;
    case Section::kConstruction:
      return kConstructionOpening;
  }
  return {};
}

/// Calls emit(text, field) for each line of the layout: a section's opening
/// lines whenever the section changes, then the field itself.
template <typename Emit>
constexpr void walkLayout(Emit emit) {
  for (size_t i = 0; i < kFields.size(); ++i) {
    // The sections are compared, not their opening lines: kDescription and kCredits share the same
    // blank opening, yet each gets its own.
    if (i == 0 || kFields[i].section != kFields[i - 1].section) {
      for (std::string_view text : openingLines(kFields[i].section)) emit(text, 0);
    }
    // Numbers start at 1 because 0 marks a fixed text.
    emit(kFields[i].label, static_cast<int>(i) + 1);
  }
}

// Gives 31: the 20 fields plus 1 + 1 + 1 + 5 + 3 opening lines.
constexpr size_t kLayoutSize = [] {
  size_t n = 0;
  walkLayout([&](std::string_view, int) { ++n; });
  return n;
}();

constexpr std::array<LayoutLine, kLayoutSize> kLayout = [] {
  std::array<LayoutLine, kLayoutSize> layout{};
  size_t n = 0;
  walkLayout([&](std::string_view text, int field) { layout[n++] = {text, field}; });
  return layout;
}();

}  // namespace

// With i = 0 the cast wraps to a huge index, so at() throws for it just as it does for 21.
std::string_view label(int i) { return kFields.at(static_cast<size_t>(i - 1)).label; }

std::span<const LayoutLine> fieldLayout() { return kLayout; }
