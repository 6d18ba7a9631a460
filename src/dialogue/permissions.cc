/*
 * Turns a typed permission into its stored wording and repeats the question until that wording
 * passes a prefix check. Both questions share one loop that writes straight into the record, so
 * each paragraph preview reads the word just accepted.
 */
#include "dialogue/permissions.h"

#include "model/texts.h"

std::string normalisePermission(std::string_view answer) {
  if (answer == kReplyYes || answer == kReplyYesCapital) return std::string(kMay);
  if (answer == kReplyNo || answer == kReplyNoCapital) return std::string(kMayNot);
  return std::string(answer);
}

// The test looks at the prefix alone: "May Not" and "Maybe, ask me first" pass, "may" fails.
bool isAcceptedPermission(std::string_view word) { return word.starts_with(kMay); }

namespace {

/// Asks until the answer is accepted; the refused answers are stored too,
/// each replaced by the next.
void ask(Console& c, std::string_view question, std::string& word) {
  do {
    printLine(c, question);
    // The view from readLine lasts only until the next call; normalisePermission returns a string
    // that owns its bytes.
    word = normalisePermission(readLine(c, ""));
  } while (!isAcceptedPermission(word));
}

}  // namespace

void askPermissions(Console& c, DescriptionRecord& record) {
  record.buildPermission.clear();
  printLine(c, "");
  ask(c, kBuildQuestion, record.buildPermission);
  printLine(c, kPermissionTitleScreen);
  printLine(c, "");
  auto print = [&](std::initializer_list<std::string_view> parts) { printLine(c, parts); };
  forEachParagraphLine(kBuildParagraph, record.buildPermission, print);
  printLine(c, "");
  ask(c, kDistributionQuestion, record.distributionPermission);
  printLine(c, "");
  forEachParagraphLine(kDistributionParagraph, record.distributionPermission, print);
}
