#include "dialogue/driver.h"

#include <string>

#include "dialogue/permissions.h"
#include "dialogue/questionnaire.h"
#include "io/output_file.h"
#include "model/record.h"
#include "model/texts.h"
#include "writer/description_file.h"

namespace {

void printUsageBanner(Console& c) {
  printLine(c, kCreditLine);
  printLine(c, kCopyrightNotice);
  printLine(c, "");
  printLine(c, kUsageLine);
}

/// The usage banner and what the program does; the terminal is not taken.
[[noreturn]] void showHelp(Console& c) {
  printUsageBanner(c);
  for (std::string_view line : kHelpLines) printLine(c, line);
  endProgram(c);
}

/// The credit line, the copyright notice and the license.
[[noreturn]] void showVersion(Console& c) {
  printLine(c, kCreditLine);
  printLine(c, kCopyrightNotice);
  printLine(c, kLicenseLine);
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
  printUsageBanner(c);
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
