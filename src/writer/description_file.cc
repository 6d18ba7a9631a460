/*
 * Produces the level description from a record, as strings or straight into an output file. Both
 * ways run through forEachLine, which takes the field lines from the shared layout and then adds
 * the permission paragraphs and the trailer. It hands each line over in parts, so writing to a
 * file needs no joined string.
 */
#include "writer/description_file.h"

#include <initializer_list>

#include "model/field_table.h"
#include "model/texts.h"

namespace {

using Parts = std::initializer_list<std::string_view>;

/// Calls line(parts) for each of the 47 lines in order: the line is its
/// parts one after the other. The file and descriptionLines both take their
/// lines from here.
template <typename Line>
void forEachLine(const DescriptionRecord& r, Line line) {
  for (const LayoutLine& l : fieldLayout()) {
    if (l.field == 0) {
      // The list's array lives only until this call ends, so the callback must use the parts at
      // once and not keep them.
      line(Parts{l.text});
    } else {
      line(Parts{l.text, r.answer(l.field)});
    }
  }
  line(Parts{""});
  line(Parts{kPermissionTitleFile});
  line(Parts{""});
  forEachParagraphLine(kBuildParagraph, r.buildPermission, line);
  line(Parts{""});
  forEachParagraphLine(kDistributionParagraph, r.distributionPermission, line);
  line(Parts{""});
  line(Parts{kTrailerTitle});
  line(Parts{""});
  line(Parts{kCreditLine});
  line(Parts{kCopyrightNotice});
  line(Parts{""});
}

}  // namespace

std::vector<std::string> descriptionLines(const DescriptionRecord& r) {
  std::vector<std::string> lines;
  // Only saves reallocations; the number of lines comes from forEachLine.
  lines.reserve(kDescriptionLines);
  forEachLine(r, [&](Parts parts) {
    std::string& text = lines.emplace_back();
    for (std::string_view part : parts) text += part;
  });
  return lines;
}

void writeDescription(Console& c, OutputFile& file, const DescriptionRecord& record) {
  forEachLine(record, [&](Parts parts) {
    checkSignals(c);
    writeLine(c, file, parts);
  });
}

void writeDescriptionFile(Console& c, std::string_view fileName, const DescriptionRecord& record) {
  OutputFile& file = openOutput(c, fileName);
  writeDescription(c, file, record);
  closeOutput(c, file);
}
