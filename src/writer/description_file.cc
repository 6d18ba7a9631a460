#include "writer/description_file.h"

#include "io/output_file.h"
#include "model/field_table.h"
#include "model/texts.h"

std::vector<std::string> descriptionLines(const DescriptionRecord& r) {
  std::vector<std::string> lines;
  lines.reserve(kDescriptionLines);
  auto text = [&](std::string_view t) { lines.emplace_back(t); };
  for (const LayoutLine& line : fieldLayout()) {
    if (line.field == 0) {
      text(line.text);
    } else {
      lines.push_back(std::string(line.text) + r.answer(line.field));
    }
  }
  text("");
  text(kPermissionTitleFile);
  text("");
  for (std::string& line : buildParagraph(r.buildPermission)) lines.push_back(std::move(line));
  text("");
  for (std::string& line : distributionParagraph(r.distributionPermission)) {
    lines.push_back(std::move(line));
  }
  text("");
  text(kTrailerTitle);
  text("");
  text(kCreditLine);
  text(kCopyrightNotice);
  text("");
  return lines;
}

void writeDescriptionFile(Console& c, std::string_view fileName, const DescriptionRecord& record) {
  OutputFile& file = openOutput(c, fileName);
  for (const std::string& line : descriptionLines(record)) {
    checkSignals(c);
    writeLine(c, file, line);
  }
  closeOutput(c, file);
}
