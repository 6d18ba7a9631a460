/*
 * Runs a table of typed answers through normalisation and then acceptance, the order in which the
 * dialogue applies them.
 */
#include "dialogue/permissions.h"

#include <gtest/gtest.h>

namespace {

TEST(Permissions, NormaliseThenAccept) {
  struct Row {
    std::string answer;
    std::string word;
    bool accepted;
  };
  const Row rows[] = {
      {"y", "May", true},
      {"Y", "May", true},
      {"n", "May Not", true},
      {"N", "May Not", true},
      {"May", "May", true},
      {"May Not", "May Not", true},
      {"Maybe, ask me first", "Maybe, ask me first", true},
      {"yes", "yes", false},
      {"no", "no", false},
      {"may", "may", false},
      {"MAY", "MAY", false},
      {" y", " y", false},
      {"y ", "y ", false},
      {"", "", false},
      {"Ma", "Ma", false},
  };
  for (const Row& row : rows) {
    // The brackets make outer blanks visible in a failure message, as in " y" and "y ".
    SCOPED_TRACE("[" + row.answer + "]");
    std::string word = normalisePermission(row.answer);
    EXPECT_EQ(word, row.word);
    // Acceptance is judged on the normalised word: a raw "y" would fail the prefix test.
    EXPECT_EQ(isAcceptedPermission(word), row.accepted);
  }
}

}  // namespace
