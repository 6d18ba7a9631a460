#include "dialogue/questionnaire.h"

#include "model/field_table.h"
#include "model/texts.h"

namespace {

void ask(Console& c, DescriptionRecord& record, int first, int last) {
  for (int i = first; i <= last; ++i) record.answer(i) = readLine(c, label(i));
}

}  // namespace

void askAll(Console& c, DescriptionRecord& record) {
  printLine(c, kSeparatorLine);
  ask(c, record, 1, 4);
  printLine(c, "");
  ask(c, record, 5, 5);
  printLine(c, "");
  ask(c, record, 6, 8);
  printLine(c, "");
  printLine(c, kSeparatorLine);
  printLine(c, "");
  printLine(c, kPlaySectionTitle);
  printLine(c, "");
  ask(c, record, 9, 16);
  printLine(c, "");
  printLine(c, kConstructionSectionTitle);
  printLine(c, "");
  ask(c, record, 17, 20);
}
