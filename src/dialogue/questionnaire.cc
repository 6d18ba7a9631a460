/*
 * Walks the layout once, printing entries whose field is 0 and storing typed answers for the rest.
 */
#include "dialogue/questionnaire.h"

#include "model/field_table.h"

void askAll(Console& c, DescriptionRecord& record) {
  for (const LayoutLine& line : fieldLayout()) {
    if (line.field == 0) {
      printLine(c, line.text);
    } else {
      record.answer(line.field) = readLine(c, line.text);
    }
  }
}
