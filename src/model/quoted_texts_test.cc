// The README and the manual page quote the program's fixed texts (its
// questions, titles, messages and prompts). Every text they quote must be
// one of the program's own, letter for letter, so that a text changed in
// the model, or misspelt in a document, fails here with the place that
// quotes it.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/location.h"
#include "model/field_table.h"
#include "model/texts.h"

namespace {

/// A text a document quotes, and the line where its quotation begins.
struct Quote {
  std::string text;
  int line = 0;
};

std::string readSource(const std::string& name) {
  std::ifstream in(std::string(VIVIVED_SOURCE_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string hex4(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 15];
  return text;
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

/// Every whole text the program shows or writes: the fixed texts, the
/// labels, the paragraph lines with each plain permission word, the error
/// messages and the report lines they make at each location.
std::set<std::string> programTexts() {
  std::set<std::string> texts;
  for (std::string_view text : {kSeparatorLine,
                                kPlaySectionTitle,
                                kConstructionSectionTitle,
                                kPermissionTitleScreen,
                                kPermissionTitleFile,
                                kBuildQuestion,
                                kDistributionQuestion,
                                kConfirmationQuestion,
                                kTrailerTitle,
                                kCreditLine,
                                kCopyrightNotice,
                                kUsageLine,
                                kHelpOption,
                                kVersionOption,
                                kLicenseLine,
                                kReplyYes,
                                kReplyYesCapital,
                                kReplyNo,
                                kReplyNoCapital,
                                kMay,
                                kMayNot,
                                kBreakMessage,
                                kKeyPrompt}) {
    texts.emplace(text);
  }
  for (std::string_view line : kHelpLines) texts.emplace(line);
  for (int i = 1; i <= kFieldCount; ++i) texts.emplace(label(i));
  for (std::string_view word : {kMay, kMayNot}) {
    for (const PermissionParagraph* p : {&kBuildParagraph, &kDistributionParagraph}) {
      forEachParagraphLine(*p, word, [&](std::initializer_list<std::string_view> parts) {
        texts.insert(joined(parts));
      });
    }
  }
  for (const ErrorMessage& error : kErrorMessages) {
    texts.emplace(error.message);
    for (Location at :
         {kAtReadLine, kAtOutput, kAtFileName, kAtOpen, kAtLock, kAtCut, kAtWrite, kAtClose}) {
      texts.insert(joined({error.message, kReportWhere, kModuleName, kReportAt, hex4(at.segment),
                           ":", hex4(at.offset)}));
    }
  }
  return texts;
}

/// The texts in double quotes in the README's prose: its paragraphs, each
/// taken as one line, outside code blocks and code spans, with markdown's
/// backslash escapes undone.
std::vector<Quote> readmeQuotes(const std::string& markdown) {
  std::vector<Quote> quotes;
  const std::vector<std::string> lines = linesOf(markdown);
  bool fenced = false;
  bool code = false;  // in a block indented by four blanks
  std::string paragraph;
  std::vector<int> lineAt;  // the line of each byte of the paragraph
  auto takeParagraph = [&] {
    std::string prose;  // the paragraph without its code spans
    std::vector<int> proseLine;
    bool inSpan = false;
    for (size_t i = 0; i < paragraph.size(); ++i) {
      char ch = paragraph[i];
      if (ch == '`') {
        inSpan = !inSpan;
        continue;
      }
      if (inSpan) continue;
      if (ch == '\\' && i + 1 < paragraph.size() &&
          std::ispunct(static_cast<unsigned char>(paragraph[i + 1]))) {
        ch = paragraph[++i];
      } else if (ch == '"') {
        ch = '\0';  // a quotation mark, told from an escaped one
      }
      prose += ch;
      proseLine.push_back(lineAt[i]);
    }
    for (size_t open = prose.find('\0'); open != std::string::npos;) {
      const size_t close = prose.find('\0', open + 1);
      if (close == std::string::npos) break;
      quotes.push_back({prose.substr(open + 1, close - open - 1), proseLine[open]});
      open = prose.find('\0', close + 1);
    }
    paragraph.clear();
    lineAt.clear();
  };
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (line.rfind("```", 0) == 0) {
      takeParagraph();
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    const bool blank = line.find_first_not_of(' ') == std::string::npos;
    if (blank) {
      takeParagraph();
      continue;
    }
    // An indented line after a blank one begins a code block; within a
    // paragraph it goes on a list item.
    if (line.rfind("    ", 0) == 0 && (code || paragraph.empty())) {
      code = true;
      continue;
    }
    code = false;
    if (!paragraph.empty()) {
      paragraph += ' ';
      lineAt.push_back(static_cast<int>(n + 1));
    }
    const size_t start = line.find_first_not_of(' ');
    paragraph += line.substr(start);
    lineAt.insert(lineAt.end(), line.size() - start, static_cast<int>(n + 1));
  }
  takeParagraph();
  return quotes;
}

/// The arguments of a request line of roff, in its quotes or split at
/// blanks, with the escapes the page uses undone; `quoted` says which were
/// in quotes.
std::vector<std::string> roffArguments(std::string_view line, std::vector<bool>& quoted) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    std::string arg;
    const bool inQuotes = line[i] == '"';
    if (inQuotes) ++i;
    for (; i < line.size() && (inQuotes ? line[i] != '"' : line[i] != ' '); ++i) {
      if (line[i] != '\\' || i + 1 >= line.size()) {
        arg += line[i];
      } else if (line[i + 1] == '-') {
        arg += '-', ++i;
      } else if (line[i + 1] == 'e') {
        arg += '\\', ++i;
      } else if (line.substr(i + 1, 3) == "(dq") {
        arg += '"', i += 3;
      } else if (line.substr(i + 1, 3) == "(aq") {
        arg += '\'', i += 3;
      } else {
        arg += line[i];
      }
    }
    if (inQuotes) ++i;
    args.push_back(arg);
    quoted.push_back(inQuotes);
  }
  return args;
}

/// The texts the manual page sets in bold as the program's: each bold
/// argument in quotes (other than a command line of the examples, a
/// section's name or bare punctuation), each text between asterisks, and in
/// the sections of the exit status and the diagnostics each bold text of
/// more than one word, the messages.
std::vector<Quote> manualQuotes(const std::string& page) {
  std::vector<Quote> quotes;
  const std::vector<std::string> lines = linesOf(page);
  std::set<std::string> sections;
  for (const std::string& line : lines) {
    if (line.rfind(".SH ", 0) == 0 || line.rfind(".SS ", 0) == 0) {
      std::vector<bool> quoted;
      std::string name;
      for (const std::string& word : roffArguments(std::string_view(line).substr(4), quoted)) {
        name += (name.empty() ? "" : " ") + word;
      }
      sections.insert(name);
    }
  }
  std::string section;
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string_view line = lines[n];
    if (line.rfind(".SH ", 0) == 0) section = line.substr(4);
    const bool bold = line.rfind(".B ", 0) == 0;
    const bool alternating = line.rfind(".BR ", 0) == 0;
    if (!bold && !alternating) continue;
    std::vector<bool> quoted;
    const std::vector<std::string> args = roffArguments(line.substr(bold ? 3 : 4), quoted);
    std::vector<std::pair<std::string, bool>> texts;  // each bold text, and whether quoted
    if (bold) {
      std::string text;
      for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
      texts.emplace_back(text, args.size() == 1 && quoted[0]);
    } else {
      for (size_t i = 0; i < args.size(); i += 2) texts.emplace_back(args[i], quoted[i]);
    }
    for (const auto& [text, inQuotes] : texts) {
      const bool letters =
          text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") !=
          std::string::npos;
      const bool command = text.rfind("vivived ", 0) == 0 || text.rfind("sed ", 0) == 0;
      const bool starred = text.size() > 1 && text.front() == '*' && text.back() == '*';
      const bool message = (section == "EXIT STATUS" || section == "DIAGNOSTICS") &&
                           text.find(' ') != std::string::npos;
      if (starred || message || (inQuotes && letters && !command && !sections.count(text))) {
        quotes.push_back({text, static_cast<int>(n + 1)});
      }
    }
  }
  return quotes;
}

void expectProgramTexts(const char* document, const std::vector<Quote>& quotes) {
  const std::set<std::string> texts = programTexts();
  for (const Quote& quote : quotes) {
    EXPECT_TRUE(texts.count(quote.text))
        << document << ":" << quote.line << ": \"" << quote.text << "\" is no text of the program";
  }
}

TEST(QuotedTexts, TheReadmeQuotesThePrograms) {
  const std::vector<Quote> quotes = readmeQuotes(readSource("README.md"));
  // What it quotes of the dialogue and of the endings, at the least.
  std::set<std::string> quoted;
  for (const Quote& quote : quotes) quoted.insert(quote.text);
  for (std::string_view text : {kConfirmationQuestion, kBreakMessage, kKeyPrompt}) {
    EXPECT_TRUE(quoted.count(std::string(text))) << text;
  }
  expectProgramTexts("README.md", quotes);
}

TEST(QuotedTexts, TheManualPageQuotesThePrograms) {
  const std::vector<Quote> quotes = manualQuotes(readSource("doc/vivived.1"));
  std::set<std::string> quoted;
  for (const Quote& quote : quotes) quoted.insert(quote.text);
  for (std::string_view text : {kBuildQuestion, kDistributionQuestion, kConfirmationQuestion,
                                kUsageLine, kKeyPrompt, kBreakMessage, kTrailerTitle}) {
    EXPECT_TRUE(quoted.count(std::string(text))) << text;
  }
  for (const ErrorMessage& error : kErrorMessages) {
    EXPECT_TRUE(quoted.count(std::string(error.message))) << error.message;
  }
  expectProgramTexts("doc/vivived.1", quotes);
}

TEST(QuotedTexts, AQuotationThatDiffersIsFound) {
  const std::vector<Quote> readme = readmeQuotes(
      "Asks \"Everything\nCorrect? (Y/N)\" and `\"code\"` then\n\n    \"in code\"\n\n"
      "ends with \"\\*Break\\*\" or \"Press any key to return to sytem\".\n");
  ASSERT_EQ(readme.size(), 3u);
  EXPECT_EQ(readme[0].text, kConfirmationQuestion);
  EXPECT_EQ(readme[0].line, 1);
  EXPECT_EQ(readme[1].text, kBreakMessage);
  EXPECT_EQ(readme[2].text, "Press any key to return to sytem");
  EXPECT_EQ(readme[2].line, 6);
  EXPECT_FALSE(programTexts().count(readme[2].text));

  const std::vector<Quote> manual = manualQuotes(
      ".SH DESCRIPTION\n.B * Construction *\n.BR \"Allow Distribution? (Y/N)\" .\n"
      ".B \"vivived ./\\-\\-help\"\n.B Left, Right\n.SH DIAGNOSTICS\n.B Disk ful\n");
  ASSERT_EQ(manual.size(), 3u);
  EXPECT_EQ(manual[0].text, kConstructionSectionTitle);
  EXPECT_EQ(manual[1].text, kDistributionQuestion);
  EXPECT_EQ(manual[2].text, "Disk ful");
  EXPECT_EQ(manual[2].line, 7);
  EXPECT_FALSE(programTexts().count(manual[2].text));
}

}  // namespace
