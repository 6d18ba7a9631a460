#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/console.h"
#include "io/output_file.h"
#include "model/record.h"

/// The number of lines in a level description file.
constexpr int kDescriptionLines = 47;

/// The 47 lines of the level description file, without line ends.
std::vector<std::string> descriptionLines(const DescriptionRecord& record);

/// Writes the 47 lines to the open file, each after a check for a break, so
/// that a break takes effect before the next line.
void writeDescription(Console& c, OutputFile& file, const DescriptionRecord& record);

/// Creates or empties the file, writes the 47 lines and closes it.
void writeDescriptionFile(Console& c, std::string_view fileName, const DescriptionRecord& record);
