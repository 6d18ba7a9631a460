#include "dialogue/driver.h"

#include <unistd.h>

#include "dialogue/permissions.h"
#include "dialogue/questionnaire.h"
#include "io/signals.h"
#include "model/record.h"
#include "model/texts.h"
#include "writer/description_file.h"

void showUsage(Console& c) {
  printLine(c, kCreditLine);
  printLine(c, kCopyrightNotice);
  printLine(c, "");
  printLine(c, kUsageLine);
  endProgram(c);
}

void runDialogue(Console& c) {
  if (commandTail(c).empty()) showUsage(c);
  openTerminal(c);
  clearScreen(c);
  DescriptionRecord record;
  askAll(c, record);
  askPermissions(c, record);
  printLine(c, kConfirmationQuestion);
  std::string confirmation = readLine(c, "");
  if (confirmation == kReplyNo || confirmation == kReplyNoCapital) endProgram(c);
  writeDescriptionFile(c, commandTail(c), record);
  endProgram(c);
}

void runProgram(int argc, char** argv) {
  openStandardStreams();
  installSignalHandlers();
  Console c;
  c.argc = argc;
  c.argv = argv;
  c.inRedirected = !isatty(STDIN_FILENO);
  c.outRedirected = !isatty(STDOUT_FILENO);
  runDialogue(c);
}
