#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

/// Every fixed text the program shows on the screen or writes to the level
/// description file, spelled once here. None carries a line end: whoever
/// writes a line adds it.

/// The line end of the file and of redirected output: carriage return and
/// line feed.
inline constexpr std::string_view kLineEnd = "\r\n";

inline constexpr std::string_view kSeparatorLine =
    "====================================================================";
inline constexpr std::string_view kPlaySectionTitle = "* Play Information *";
inline constexpr std::string_view kConstructionSectionTitle = "* Construction *";
inline constexpr std::string_view kPermissionTitleScreen = "*Copyright/Permisions*";
inline constexpr std::string_view kPermissionTitleFile = "* Copyright/Permisions *";
inline constexpr std::string_view kBuildQuestion = "Allow building of additional levels? (Y/N)";
inline constexpr std::string_view kDistributionQuestion = "Allow Distribution? (Y/N)";
inline constexpr std::string_view kConfirmationQuestion = "Everything Correct? (Y/N)";
inline constexpr std::string_view kTrailerTitle = "* Text File By *";
inline constexpr std::string_view kCreditLine = "VIVIVED 1.0 - level description file maker";
inline constexpr std::string_view kCopyrightNotice = "Copyright (C) 2026 the VIVIVED authors";
inline constexpr std::string_view kUsageLine = " Usage: VIVIVED [FILENAME]";

/// The two command lines that ask about the program instead of running it.
inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kVersionOption = "--version";

/// What --help prints after the usage banner.
inline constexpr std::string_view kHelpLines[] = {
    "",
    "Asks about one WAD level release (title, author, credits, play information,",
    "construction) and whether others may build on the level and distribute it,",
    "then writes the 47-line level description file FILENAME once the answers",
    "are confirmed.",
    "",
    "In a script, give the answers on standard input, one line each ended by a",
    "carriage return: the 20 answers, the two permission replies and the",
    "confirmation.",
    "",
    "To write a file named --help or --version, name it ./--help or ./--version.",
    "See \"man vivived\" for the editing keys, the file names and every message.",
};

/// What --version prints after the credit line and the copyright notice.
inline constexpr std::string_view kLicenseLine =
    "Released under the MIT license. There is NO WARRANTY.";

/// The one-letter replies: y or Y grants a permission; n or N refuses it, and
/// at the confirmation cancels the run.
inline constexpr std::string_view kReplyYes = "y";
inline constexpr std::string_view kReplyYesCapital = "Y";
inline constexpr std::string_view kReplyNo = "n";
inline constexpr std::string_view kReplyNoCapital = "N";

/// Permission words that a plain y/Y or n/N answer becomes.
inline constexpr std::string_view kMay = "May";
inline constexpr std::string_view kMayNot = "May Not";

/// A permission paragraph: its first line is `lead`, the permission word
/// and `tail`; the lines of `rest` follow it unchanged.
struct PermissionParagraph {
  std::string_view lead;
  std::string_view tail;
  std::span<const std::string_view> rest;
};

inline constexpr std::string_view kBuildParagraphRest[] = {"levels."};
/// The two lines of the build paragraph.
inline constexpr PermissionParagraph kBuildParagraph = {
    "Authors ", " use this level as a base to build aditional", kBuildParagraphRest};

inline constexpr std::string_view kDistributionParagraphRest[] = {
    "no modifications. You may distribute this file in any electronic",
    "format (BBS, Diskette, CD, etc) as long as you include this file",
    "intact.",
};
/// The four lines of the distribution paragraph.
inline constexpr PermissionParagraph kDistributionParagraph = {
    "You ", " distribute this WAD, provided you include this file, with",
    kDistributionParagraphRest};

/// Calls line(parts) for each line of the paragraph with the permission
/// word set in: the line is its parts one after the other, so that it needs
/// no string of its own.
template <typename Line>
void forEachParagraphLine(const PermissionParagraph& p, std::string_view word, Line line) {
  line(std::initializer_list<std::string_view>{p.lead, word, p.tail});
  for (std::string_view rest : p.rest) line(std::initializer_list<std::string_view>{rest});
}

/// The fatal error report: "\r\n" + message + kReportWhere + kModuleName +
/// kReportAt + location + "\r\n". The module name is blank-padded to 8.
inline constexpr std::string_view kReportWhere = " in line No line number in module ";
inline constexpr std::string_view kModuleName = "VIVIVED ";
inline constexpr std::string_view kReportAt = " at address ";
inline constexpr std::string_view kBreakMessage = "*Break*";
inline constexpr std::string_view kKeyPrompt = "Press any key to return to system";

/// Error numbers that end the run, each with its message.
enum ErrorNumber : int {
  kDeviceFault = 25,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  kDeviceIoError = 57,
};

/// Each error number with its message.
struct ErrorMessage {
  int number;
  std::string_view message;
};
inline constexpr ErrorMessage kErrorMessages[] = {
    {kDeviceFault, "Device fault"},
    {kDiskFull, "Disk full"},
    {kInputPastEnd, "Input past end of file"},
    {kBadFileName, "Bad file name"},
    {kTooManyFiles, "Too many files"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kDiskNotReady, "Disk not ready"},
    {kDiskMediaError, "Disk-media error"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
    {kDeviceIoError, "Device I/O error"},
};

/// The message of an error number; an unknown number gives "Device I/O error".
std::string_view errorMessage(int errorNumber);
