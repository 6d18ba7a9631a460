#include "dialogue/driver.h"

#include <string>

#include "dialogue/permissions.h"
#include "dialogue/questionnaire.h"
#include "io/output_file.h"
#include "model/record.h"
#include "model/texts.h"
#include "writer/description_file.h"

namespace {

/// Prints a line as the usage banner does: CR LF at its end on every
/// system.
void printBannerLine(Console& c, std::string_view text) { printLine(c, text); }

/// The four lines of the usage banner, each printed by `line`.
void printUsageBanner(Console& c, void (*line)(Console&, std::string_view)) {
  line(c, kCreditLine);
  line(c, kCopyrightNotice);
  line(c, "");
  line(c, kUsageLine);
}

/// The usage banner and what the program does; the terminal is not taken.
/// Its lines end as the system's own text does, as every command-line
/// program's help there.
[[noreturn]] void showHelp(Console& c) {
  printUsageBanner(c, printSystemLine);
  for (std::string_view line : kHelpLines) printSystemLine(c, line);
  endProgram(c);
}

/// The credit line, the copyright notice and the license, their lines
/// ended as the help's.
[[noreturn]] void showVersion(Console& c) {
  printSystemLine(c, kCreditLine);
  printSystemLine(c, kCopyrightNotice);
  printSystemLine(c, kLicenseLine);
  endProgram(c);
}

}  // namespace

Request requestOf(std::span<const char* const> arguments) {
  if (arguments.size() != 1) return Request::kRun;
  if (arguments[0] == kHelpOption) return Request::kHelp;
  if (arguments[0] == kVersionOption) return Request::kVersion;
  return Request::kRun;
}

void showUsage(Console& c) {
  printUsageBanner(c, printBannerLine);
  endProgram(c);
}

void runDialogue(Console& c) {
  switch (requestOf(commandArguments(c))) {
    case Request::kHelp:
      showHelp(c);
    case Request::kVersion:
      showVersion(c);
    case Request::kRun:
      break;
  }
  const std::string tail = commandTail(c);  // the file's name, taken once
  if (tail.empty()) showUsage(c);
  // A name the open would refuse for what can be seen now ends the run
  // before anything is asked, so that no answer is typed in vain.
  checkOutputName(c, tail);
  openTerminal(c);
  clearScreen(c);
  DescriptionRecord record;
  askAll(c, record);
  askPermissions(c, record);
  printLine(c, kConfirmationQuestion);
  std::string_view confirmation = readLine(c, "");
  if (confirmation == kReplyNo || confirmation == kReplyNoCapital) endProgram(c);
  writeDescriptionFile(c, tail, record);
  endProgram(c);
}

void runProgram(int argc, char** argv) { runDialogue(processConsole(argc, argv)); }
